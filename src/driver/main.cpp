// surfdpa: scores the probe points on a protein's surface by the shift of the elastic network's
// vibrational eigenvalues that a probe bound there would cause. The run parameters come from
// standard input; see README.md.
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <new>

#include "common/status.hpp"
#include "common/threads.hpp"
#include "dpa/fatal_stop.hpp"
#include "dpa/isa.hpp"
#include "driver/run_driver.hpp"

namespace {

// A failure the program has no status code for: one line on the error stream, exit status 2.
int refuse(const char* what) {
  std::cout.flush();
  std::cerr << "surfdpa: " << what << '\n';
  return 2;
}

}  // namespace

int main(int argc, char**) {
  if (argc > 1) {
    std::cerr << "usage: surfdpa < deck.inp  (surfdpa " SURFDPA_VERSION
                 " takes no arguments; it reads its input deck from standard input, see "
                 "README.md)\n";
    return 2;
  }
  // A score file that reaches the file-size limit is a write error the program reports (and
  // after which it leaves whole lines only), not a signal that kills it mid-line.
  std::signal(SIGXFSZ, SIG_IGN);
  if (isatty(STDIN_FILENO))
    std::cerr << "surfdpa: reading the input deck from standard input (five records; end with "
                 "Ctrl-D)\n";
  try {
    const surfdpa::dpa::Compute compute(surfdpa::dpa::isa_from_environment(),
                                        surfdpa::threads_from_environment());
    surfdpa::TextInput deck = surfdpa::TextInput::standard_input();
    return surfdpa::run_surfdpa(deck, compute);
  } catch (const surfdpa::dpa::FatalStop& stop) {
    // The fatal stop is an orderly end: its line on standard output, exit status 0.
    std::cout << stop.what() << '\n' << std::flush;
    return 0;
  } catch (const surfdpa::IoError& error) {
    return refuse(error.what());
  } catch (const surfdpa::dpa::IsaError& error) {
    return refuse(error.what());
  } catch (const surfdpa::ThreadsError& error) {
    return refuse(error.what());
  } catch (const std::bad_alloc&) {
    return refuse("out of memory");
  }
}
