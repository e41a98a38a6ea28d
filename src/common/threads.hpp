#pragma once
// The threads of a run: SURFDPA_THREADS, or the CPUs the process may run on; a helper that runs
// one piece of work on each; and the counters and meeting point by which they wait for each other.
#include <atomic>
#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

namespace surfdpa {

class ThreadsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The CPUs of this process's affinity mask (at least 1), so that a batch scheduler's
// allocation is respected.
int cpus_of_this_process();

// The number of threads named by `setting` (a whole number from 1 to 1024), or, without one
// (unset or empty), `available`. Throws ThreadsError for anything else.
int choose_threads(const char* setting, int available);

// Whether `setting` (SURFDPA_OVERSUBSCRIBE) lets a run have more threads than CPUs: "1" lets it,
// unset, empty or "0" does not. Throws ThreadsError for anything else.
bool choose_oversubscribe(const char* setting);

// The threads a run asks for, fitted to the `cpus` it may run on: more threads than CPUs only
// make the threads wait for each other (a waiting thread holds up the one it waits for), so
// there are at most `cpus` unless `oversubscribe`. `note` is the line that says so when fewer
// threads than asked are used, and empty otherwise.
struct ThreadChoice {
  int threads;
  std::string note;
};
ThreadChoice fit_threads_to_cpus(int asked, int cpus, bool oversubscribe);

// The run's threads: SURFDPA_THREADS fitted to the CPUs of this process (SURFDPA_OVERSUBSCRIBE=1
// allows more), or those CPUs. A note that fewer threads are used than asked goes to `notes`.
int threads_from_environment(std::ostream& notes = std::cerr);

namespace threads_detail {
// Whether a wait of this thread spins before it sleeps: set by run_in_threads for each of its
// threads, off when they are more than the CPUs, where a spinning thread would only hold up the
// thread it waits for.
inline thread_local bool waits_spin = true;
}  // namespace threads_detail

// Whether a wait of the calling thread spins before it sleeps (see run_in_threads).
inline bool waits_spin() { return threads_detail::waits_spin; }

// Waits until `counter`, which only grows, holds at least `target`, and returns what it holds.
// It spins a while first (on a machine of its own the other thread is usually microseconds
// away, and waking a sleeping thread costs far more), then sleeps, so that more threads than
// processors still make progress. A thread of more threads than CPUs sleeps at once.
inline std::int64_t wait_until_at_least(const std::atomic<std::int64_t>& counter,
                                        std::int64_t target) {
  const int spins_before_sleep = threads_detail::waits_spin ? 2000 : 0;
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
// runs the completion before any of them goes on. Waits like wait_until_at_least.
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

// The message when only `started` of `threads` threads could be started.
std::string threads_not_started(int threads, int started, const std::system_error& error);

// Runs work(t) for t = 0 .. threads-1, t = 0 on the calling thread, and returns when all are
// done. The first exception thrown by any of them is rethrown. No work starts before every
// thread is there (the pieces may wait for each other): when one cannot be started, none runs
// and ThreadsError says so. Their waits spin only when the threads are no more than the CPUs.
template <typename Work>
void run_in_threads(int threads, Work work) {
  const bool spin = threads <= 1 || threads <= cpus_of_this_process();
  std::vector<std::exception_ptr> errors(static_cast<std::size_t>(threads));
  enum : int { starting, go, called_off };
  std::atomic<int> start{starting};
  const auto begin = [&](int outcome) {
    start.store(outcome, std::memory_order_release);
    start.notify_all();
  };
  {
    std::vector<std::jthread> helpers;
    try {
      helpers.reserve(static_cast<std::size_t>(threads - 1));
      for (int t = 1; t < threads; ++t)
        helpers.emplace_back([&, t] {
          start.wait(starting, std::memory_order_acquire);
          if (start.load(std::memory_order_acquire) != go) return;
          threads_detail::waits_spin = spin;
          try {
            work(t);
          } catch (...) {
            errors[static_cast<std::size_t>(t)] = std::current_exception();
          }
        });
    } catch (const std::system_error& error) {
      begin(called_off);  // the helpers started return, and join as the block is left
      throw ThreadsError(threads_not_started(threads, static_cast<int>(helpers.size()) + 1, error));
    } catch (...) {
      begin(called_off);
      throw;
    }
    begin(go);
    const bool caller_spins = threads_detail::waits_spin;
    threads_detail::waits_spin = spin;
    try {
      work(0);
    } catch (...) {
      errors[0] = std::current_exception();
    }
    threads_detail::waits_spin = caller_spins;
  }  // the helpers join here
  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
}

}  // namespace surfdpa
