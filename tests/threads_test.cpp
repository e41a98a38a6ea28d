// The number of threads of a run, and the helper that runs work on them.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "common/threads.hpp"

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

}  // namespace
}  // namespace surfdpa
