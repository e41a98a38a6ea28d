// The number of threads of a run, and the helper that runs work on them.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/threads.hpp"
#include "test_support.hpp"

namespace surfdpa {
namespace {

TEST(Threads, ChoiceTable) {
  const struct {
    const char* setting;
    int chosen;
  } cases[] = {{nullptr, 6}, {"", 6}, {"1", 1}, {"3", 3}, {"1024", 1024}, {"0012", 12}};
  for (const auto& c : cases) EXPECT_EQ(choose_threads(c.setting, 6), c.chosen);
  for (const char* bad : {"0", "-2", "1025", "two", "1.5", " 2", "99999999999"}) {
    try {
      choose_threads(bad, 6);
      ADD_FAILURE() << bad << " was accepted";
    } catch (const ThreadsError& e) {
      EXPECT_EQ(std::string(e.what()), "SURFDPA_THREADS is '" + std::string(bad) +
                                           "'; expected a whole number from 1 to 1024");
    }
  }
  EXPECT_GE(threads_from_environment(), 1);
}

TEST(Threads, EveryPieceRunsOnceAndErrorsComeBack) {
  std::atomic<int> mask{0};
  run_in_threads(4, [&](int t) { mask |= 1 << t; });
  EXPECT_EQ(mask.load(), 15);
  EXPECT_THROW(run_in_threads(3,
                              [](int t) {
                                if (t == 2) throw std::runtime_error("piece 2");
                              }),
               std::runtime_error);
}

// A value that cannot be used is quoted as every message quotes what it found: at most 40
// characters, bytes that are not printable as \xNN.
TEST(Threads, RefusedSettingsAreQuotedShort) {
  for (const test::QuotedSetting& c : test::quoted_setting_cases('7', "2")) {
    SCOPED_TRACE(c.what);
    try {
      choose_threads(c.setting.c_str(), 6);
      ADD_FAILURE() << "accepted";
    } catch (const ThreadsError& e) {
      EXPECT_EQ(std::string(e.what()),
                "SURFDPA_THREADS is " + c.quoted + "; expected a whole number from 1 to 1024");
    }
    try {
      choose_oversubscribe(c.setting.c_str());
      ADD_FAILURE() << "accepted";
    } catch (const ThreadsError& e) {
      EXPECT_EQ(std::string(e.what()), "SURFDPA_OVERSUBSCRIBE is " + c.quoted + "; expected 1 or 0");
    }
  }
}

TEST(Threads, OversubscribeSetting) {
  EXPECT_FALSE(choose_oversubscribe(nullptr));
  EXPECT_FALSE(choose_oversubscribe(""));
  EXPECT_FALSE(choose_oversubscribe("0"));
  EXPECT_TRUE(choose_oversubscribe("1"));
  for (const char* bad : {"yes", "2", " 1", "01"})
    EXPECT_THROW(choose_oversubscribe(bad), ThreadsError) << bad;
}

// More threads than CPUs only wait for each other: the run gets no more than the CPUs, and
// says so, unless SURFDPA_OVERSUBSCRIBE asks for them all.
TEST(Threads, FittedToTheCpus) {
  const struct {
    int asked, cpus;
    bool oversubscribe;
    int threads;
    const char* note;
  } cases[] = {
      {1, 1, false, 1, ""},
      {2, 2, false, 2, ""},
      {1, 8, false, 1, ""},
      {3, 2, false, 2,
       "SURFDPA_THREADS asks for 3 threads, but this process may run on 2 CPUs only: using 2 "
       "threads (SURFDPA_OVERSUBSCRIBE=1 runs them all)"},
      {1024, 1, false, 1,
       "SURFDPA_THREADS asks for 1024 threads, but this process may run on 1 CPU only: using 1 "
       "thread (SURFDPA_OVERSUBSCRIBE=1 runs them all)"},
      {3, 2, true, 3, ""},
      {1024, 1, true, 1024, ""},
  };
  for (const auto& c : cases) {
    const ThreadChoice choice = fit_threads_to_cpus(c.asked, c.cpus, c.oversubscribe);
    EXPECT_EQ(choice.threads, c.threads) << c.asked << " on " << c.cpus;
    EXPECT_EQ(choice.note, c.note) << c.asked << " on " << c.cpus;
  }
}

// Each of the threads of run_in_threads learns whether its waits may spin: not when they are
// more than the CPUs, where a spinning thread holds up the one it waits for. The caller's own
// setting comes back afterwards.
TEST(Threads, WaitsSpinOnlyWhenTheThreadsFitTheCpus) {
  const int cpus = cpus_of_this_process();
  for (const int threads : {1, cpus, cpus + 1, cpus + 3}) {
    std::vector<int> spins(static_cast<std::size_t>(threads), -1);
    run_in_threads(threads, [&](int t) { spins[static_cast<std::size_t>(t)] = waits_spin(); });
    for (int t = 0; t < threads; ++t)
      EXPECT_EQ(spins[static_cast<std::size_t>(t)], threads <= cpus ? 1 : 0)
          << "thread " << t << " of " << threads << " on " << cpus << " CPUs";
    EXPECT_TRUE(waits_spin());
  }
}

// Threads waiting for each other in a wavefront and meeting after each round, more of them
// than CPUs: every round each thread goes after the one before it.
TEST(Threads, MoreThreadsThanCpusStillMeetInOrder) {
  const int threads = cpus_of_this_process() + 2;
  constexpr int rounds = 50;
  std::vector<std::atomic<std::int64_t>> done(static_cast<std::size_t>(threads));
  std::vector<int> order;
  Meeting meeting(threads);
  run_in_threads(threads, [&](int t) {
    for (int r = 1; r <= rounds; ++r) {
      if (t > 0) wait_until_at_least(done[static_cast<std::size_t>(t - 1)], r);
      order.push_back(t);  // the wavefront orders these writes
      advance_to(done[static_cast<std::size_t>(t)], r);
      meeting.arrive_and_wait([] {});
    }
  });
  ASSERT_EQ(order.size(), static_cast<std::size_t>(threads * rounds));
  for (std::size_t i = 0; i < order.size(); ++i)
    EXPECT_EQ(order[i], static_cast<int>(i % static_cast<std::size_t>(threads))) << i;
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A thread that cannot be started (here: no address space left for its stack) ends the call
// with ThreadsError before any piece of work runs: the pieces started would otherwise wait for
// the missing one for ever. In a child process whose address space is limited; an alarm ends
// a child that hangs.
TEST(Threads, AThreadThatCannotStartRunsNoWork) {
  const pid_t child = fork();
  if (child == 0) {
    alarm(20);
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                         (rlim_t{256} << 20);
    const rlimit r{limit, limit};
    if (pages == 0 || setrlimit(RLIMIT_AS, &r) != 0) _exit(5);
    constexpr int threads = 1024;
    std::atomic<int> pieces_run{0};
    Meeting meeting(threads);
    try {
      run_in_threads(threads, [&](int) {
        ++pieces_run;
        meeting.arrive_and_wait([] {});
      });
    } catch (const ThreadsError& e) {
      const std::string message = e.what();
      const bool said = message.rfind("cannot start 1024 threads: only ", 0) == 0 &&
                        message.find("; set SURFDPA_THREADS lower") != std::string::npos;
      _exit(!said ? 3 : pieces_run.load() != 0 ? 4 : 0);
    } catch (...) {
      _exit(6);
    }
    _exit(7);  // all started: the limit did not bite
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child hung or crashed: signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "3: wrong message, 4: work ran, 5: no limit, 6: another exception, 7: no failure";
}
#endif

}  // namespace
}  // namespace surfdpa
