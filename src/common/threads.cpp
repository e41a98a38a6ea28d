#include "common/threads.hpp"

#include <sched.h>

#include <algorithm>

#include <cstdlib>
#include <string>

namespace surfdpa {

int choose_threads(const char* setting, int available) {
  if (setting == nullptr || *setting == '\0') return available;
  const std::string text(setting);
  if (text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos) {
    const int threads = std::stoi(text);
    if (threads >= 1 && threads <= 1024) return threads;
  }
  throw ThreadsError("SURFDPA_THREADS is '" + text + "'; expected a whole number from 1 to 1024");
}

int threads_from_environment() {
  cpu_set_t cpus;
  int available = 1;
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) available = std::max(1, CPU_COUNT(&cpus));
  return choose_threads(std::getenv("SURFDPA_THREADS"), available);
}

}  // namespace surfdpa
