// surfdpa: scores the probe points on a protein's surface by the shift of the elastic network's
// vibrational eigenvalues that a probe bound there would cause. The run parameters come from
// standard input; see README.md.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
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

// A standard stream that is closed is held open on /dev/null, so that no file the run opens
// takes its number (the report or a message would then be written into that file). Returns
// whether it was closed.
bool hold_if_closed(int fd) {
  if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) return false;
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    close(null);
  }
  return true;
}

// The lines on standard output are the run's outcome: when they cannot be written (standard
// output closed or full), the error stream says so and the exit status is not 0.
int outcome_written(int status, bool stdout_closed) {
  errno = 0;
  std::cout.flush();
  if (!stdout_closed && std::cout.good()) return status;
  const std::string why = stdout_closed ? "it is closed" : std::strerror(errno != 0 ? errno : EIO);
  std::cerr << "surfdpa: the run report could not be written to standard output: " << why << '\n';
  return 2;
}

int run(bool stdout_closed) {
  try {
    // A note that fewer threads are used than SURFDPA_THREADS asks for goes to the error stream.
    const surfdpa::dpa::Isa isa = surfdpa::dpa::isa_from_environment();
    const surfdpa::dpa::Compute compute(isa, surfdpa::threads_from_environment(std::cerr));
    surfdpa::TextInput deck = surfdpa::TextInput::standard_input();
    return outcome_written(surfdpa::run_surfdpa(deck, compute), stdout_closed);
  } catch (const surfdpa::dpa::FatalStop& stop) {
    // The fatal stop is an orderly end: its line on standard output, exit status 0.
    std::cout << stop.what() << '\n';
    return outcome_written(0, stdout_closed);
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
  const bool stdout_closed = hold_if_closed(STDOUT_FILENO);
  hold_if_closed(STDERR_FILENO);
  return run(stdout_closed);
}
