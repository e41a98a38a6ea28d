#pragma once
// The threads of a run: SURFDPA_THREADS, or the CPUs the process may run on; a helper that runs
// one piece of work on each; and the counters and meeting point by which they wait for each other.
#include <atomic>
#include <cstdint>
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

// Waits until `counter`, which only grows, holds at least `target`, and returns what it holds.
// It spins a while first (on a machine of its own the other thread is usually microseconds
// away, and waking a sleeping thread costs far more), then sleeps, so that more threads than
// processors still make progress.
inline std::int64_t wait_until_at_least(const std::atomic<std::int64_t>& counter,
                                        std::int64_t target) {
  constexpr int spins_before_sleep = 2000;
  std::int64_t seen = counter.load(std::memory_order_acquire);
  for (int spins = 0; seen < target; seen = counter.load(std::memory_order_acquire))
    if (++spins < spins_before_sleep)
      __builtin_ia32_pause();
    else
      counter.wait(seen, std::memory_order_acquire);
  return seen;
}

// Raises `counter` to `value` and wakes the threads that sleep in wait_until_at_least.
inline void advance_to(std::atomic<std::int64_t>& counter, std::int64_t value) {
  counter.store(value, std::memory_order_release);
  counter.notify_all();
}

// A meeting point of `threads` threads that come back to it again and again: the last to arrive
// runs the completion before any of them goes on. Spins first, like wait_until_at_least.
class Meeting {
 public:
  explicit Meeting(int threads) : threads_(threads) {}
  template <typename Completion>
  void arrive_and_wait(Completion completion) {
    const std::int64_t phase = phase_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == threads_) {
      arrived_.store(0, std::memory_order_relaxed);
      completion();
      advance_to(phase_, phase + 1);
    } else {
      wait_until_at_least(phase_, phase + 1);
    }
  }

 private:
  int threads_;
  std::atomic<int> arrived_{0};
  std::atomic<std::int64_t> phase_{0};
};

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
