#pragma once
// The threads of a run: SURFDPA_THREADS, or the CPUs the process may run on; and a helper that
// runs one piece of work on each.
#include <exception>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace surfdpa {

class ThreadsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The number of threads named by `setting` (a whole number from 1 to 1024), or, without one
// (unset or empty), `available`. Throws ThreadsError for anything else.
int choose_threads(const char* setting, int available);

// choose_threads with SURFDPA_THREADS and the CPUs of this process's affinity mask, so that a
// batch scheduler's allocation is respected.
int threads_from_environment();

// Runs work(t) for t = 0 .. threads-1, t = 0 on the calling thread, and returns when all are
// done. The first exception thrown by any of them is rethrown.
template <typename Work>
void run_in_threads(int threads, Work work) {
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
  {
    std::vector<std::jthread> helpers;
    for (int t = 1; t < threads; ++t)
      helpers.emplace_back([&, t] {
        try {
          work(t);
        } catch (...) {
          errors[static_cast<std::size_t>(t)] = std::current_exception();
        }
      });
    try {
      work(0);
    } catch (...) {
      errors[0] = std::current_exception();
    }
  }  // the helpers join here
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

}  // namespace surfdpa
