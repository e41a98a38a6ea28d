#pragma once
// The eigensolver's thresholds. eps and big are decimal literals, not the powers of two they
// approximate (eps is slightly above 2^-52, big slightly below 2^1022); every threshold is
// derived from them in double precision with the grouping shown.
namespace surfdpa::dpa::thresholds {

inline constexpr double eps = 2.22045e-16;           // relative precision
inline constexpr double big = 4.49423e307;           // range
inline constexpr double zcut = eps / 100;            // tiny eigenvector components become 0
inline constexpr double pivmin = 100 * (eps * eps);  // smallest pivot magnitude in the solves
inline constexpr double offmin =
    (eps * eps) / 100;  // smallest off-diagonal sum of squares reflected
inline constexpr double growmax = big * pivmin / 1000;  // growth limit of the iteration vector
inline constexpr double tiny = 1000 / big;              // absolute zero threshold
inline constexpr double clustol = 100 * eps;            // closeness of consecutive eigenvalues
inline constexpr double inverse_eps = 1 / eps;          // relative bracket width

}  // namespace surfdpa::dpa::thresholds
