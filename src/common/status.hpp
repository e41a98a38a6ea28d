#pragma once
// The status pair shared by the scan routines: a code (0 = success, negative = failure) and a
// message of exactly 100 characters, written only together with a non-zero code.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace surfdpa {

inline constexpr std::size_t errmsg_length = 100;

// A failure the scan reports in the status pair: its code and its message as the run report
// shows it (leading blanks included).
struct Failure {
  std::int32_t code;
  std::string_view message;
};

// Every failure of the scan, each defined once.
namespace failures {
inline constexpr Failure open_cacrd{-9999, "open cacrd file Error"};
inline constexpr Failure read_cacrd{-9998, "read cacrd Error"};
inline constexpr Failure open_surfcrd{-9997, "open surfcrd file Error"};
inline constexpr Failure read_surfcrd{-9996, "read surfcrd Error"};
inline constexpr Failure beads_too_close{-5000, "  Input Protein CRD error: Pair distance < 0.3"};
inline constexpr Failure network_too_small{-1, "  CUTCC for protein is too small"};
inline constexpr Failure probe_too_close{-5100,
                                         "  Input CRD data Error: Protein/Ligand distance < 1"};
inline constexpr Failure singular_kessian{-9, " : Failure: SINGULAR MATRIX FOR KESSIAN"};
inline constexpr Failure too_many_contacts{
    -2000, " Declared Dimension of RP (neighboring contacts) is too small"};
}  // namespace failures

struct Status {
  std::int32_t ierr = 0;
  std::string errmsg = std::string(errmsg_length, ' ');

  // Sets the code and the message, cut or blank-padded to 100 characters.
  void fail(const Failure& failure);
  bool failed() const { return ierr != 0; }
};

// Cuts or blank-pads a text to its field width, as a fixed-length text variable holds it.
std::string fit_text(std::string_view text, std::size_t width);

// An input or output failure for which the program has no status code: the deck ends early or
// holds an unreadable value, a coordinate file ends inside a record, or the score file cannot
// be opened or written. It ends the run with a message on the error stream.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace surfdpa
