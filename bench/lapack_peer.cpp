// The benchmark peer: the same apoprotein Hessian diagonalised by LAPACK (dspevx on the packed
// triangle, or dsyevr on the full matrix), for the nmode lowest modes. Prints the seconds of
// the eigen-decomposition alone. LAPACK is a benchmark peer only, never part of surfdpa.
// Usage: lapack_peer dspevx|dsyevr CACRD NMODE   (NMODE 0: all)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "enm/hessian_apoprotein.hpp"
#include "protein_support.hpp"

extern "C" {
void dspevx_(const char* jobz, const char* range, const char* uplo, const int* n, double* ap,
             const double* vl, const double* vu, const int* il, const int* iu, const double* abstol,
             int* m, double* w, double* z, const int* ldz, double* work, int* iwork, int* ifail,
             int* info);
void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a,
             const int* lda, const double* vl, const double* vu, const int* il, const int* iu,
             const double* abstol, int* m, double* w, double* z, const int* ldz, int* isuppz,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info);
}

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lapack_peer dspevx|dsyevr CACRD NMODE\n");
    return 2;
  }
  const std::string method = argv[1];
  const surfdpa::test::Protein protein = surfdpa::test::read_protein_file(argv[2]);
  surfdpa::Status status;
  std::vector<double> packed = surfdpa::build_apoprotein_hessian(
      status, protein.crd, protein.chain, surfdpa::ProteinSprings{10.0, 1.0, 1.0, 10.0, 1.0});
  const int n = static_cast<int>(3 * protein.natom());
  int iu = std::atoi(argv[3]);
  if (iu <= 0 || iu > n) iu = n;
  const int il = 1, ldz = n;
  const double vl = 0, vu = 0, abstol = 0;
  int m = 0, info = 0;
  std::vector<double> w(n), zv(static_cast<std::size_t>(n) * iu);
  using Clock = std::chrono::steady_clock;
  Clock::time_point start;
  if (method == "dspevx") {
    std::vector<double> work(8 * static_cast<std::size_t>(n));
    std::vector<int> iwork(5 * static_cast<std::size_t>(n)), ifail(n);
    start = Clock::now();
    dspevx_("V", "I", "U", &n, packed.data(), &vl, &vu, &il, &iu, &abstol, &m, w.data(), zv.data(),
            &ldz, work.data(), iwork.data(), ifail.data(), &info);
  } else {
    // dsyevr takes the full matrix (column-major; the lower triangle of the packed upper one).
    std::vector<double> full(static_cast<std::size_t>(n) * n);
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) full[static_cast<std::size_t>(i) * n + j] = packed[pos++];
    std::vector<int> isuppz(2 * static_cast<std::size_t>(n));
    double wq = 0;
    int iq = 0, lwork = -1, liwork = -1;
    dsyevr_("V", "I", "L", &n, full.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(),
            zv.data(), &ldz, isuppz.data(), &wq, &lwork, &iq, &liwork, &info);
    lwork = static_cast<int>(wq);
    liwork = iq;
    std::vector<double> work(lwork);
    std::vector<int> iwork(liwork);
    start = Clock::now();
    dsyevr_("V", "I", "L", &n, full.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(),
            zv.data(), &ldz, isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (info != 0) {
    std::fprintf(stderr, "%s failed: info %d\n", method.c_str(), info);
    return 1;
  }
  std::printf("%.3f\n", seconds);
  return 0;
}
