/*
 * Decides how many threads a run uses. The CPUs in the process's affinity mask are the default,
 * and SURFDPA_THREADS overrides them. Unless SURFDPA_OVERSUBSCRIBE is 1, the count is then cut to
 * those CPUs, with a note on the given stream. Malformed settings throw ThreadsError with the text
 * quoted.
 */
#include "common/threads.hpp"

#include <sched.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "common/free_format.hpp"

namespace surfdpa {

int cpus_of_this_process() {
  cpu_set_t cpus;
  // A failed affinity query falls back to one CPU rather than ending the run.
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return std::max(1, CPU_COUNT(&cpus));
}

int choose_threads(const char* setting, int available) {
  if (setting == nullptr || *setting == '\0') return available;
  const std::string text(setting);
  // Four digits at most keep std::stoi from overflowing and reject signs and blanks: '0' and
  // '2000' pass here but fail the range check, '-3' fails here.
  if (text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos) {
    const int threads = std::stoi(text);
    if (threads >= 1 && threads <= 1024) return threads;
  }
  throw ThreadsError("SURFDPA_THREADS is " + quoted_text(text) +
                     "; expected a whole number from 1 to 1024");
}

bool choose_oversubscribe(const char* setting) {
  if (setting == nullptr) return false;
  const std::string text(setting);
  if (text.empty() || text == "0") return false;
  if (text == "1") return true;
  throw ThreadsError("SURFDPA_OVERSUBSCRIBE is " + quoted_text(text) + "; expected 1 or 0");
}

ThreadChoice fit_threads_to_cpus(int asked, int cpus, bool oversubscribe) {
  // Asked 8 with 4 CPUs and no oversubscription gives 4 threads and a note ending "using 4
  // threads".
  if (asked <= cpus || oversubscribe) return {asked, ""};
  const auto count = [](int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
  };
  return {cpus, "SURFDPA_THREADS asks for " + count(asked, "thread") +
                    ", but this process may run on " + count(cpus, "CPU") + " only: using " +
                    count(cpus, "thread") + " (SURFDPA_OVERSUBSCRIBE=1 runs them all)"};
}

int threads_from_environment(std::ostream& notes) {
  const int cpus = cpus_of_this_process();
  const int asked = choose_threads(std::getenv("SURFDPA_THREADS"), cpus);
  const ThreadChoice choice =
      fit_threads_to_cpus(asked, cpus, choose_oversubscribe(std::getenv("SURFDPA_OVERSUBSCRIBE")));
  if (!choice.note.empty()) notes << "surfdpa: " << choice.note << '\n';
  return choice.threads;
}

std::string threads_not_started(int threads, int started, const std::system_error& error) {
  return "cannot start " + std::to_string(threads) + " threads: only " + std::to_string(started) +
         " started (" + error.code().message() + "); set SURFDPA_THREADS lower";
}

}  // namespace surfdpa
