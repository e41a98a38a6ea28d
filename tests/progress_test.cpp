// The scan's progress lines, on a clock that the test moves: what a log gets, and how a
// terminal's line is redrawn.
#include "scan/progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace surfdpa {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct File {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file{std::tmpfile(), &std::fclose};

  std::string text() const {
    std::fflush(file.get());
    std::rewind(file.get());
    std::string text;
    for (int c; (c = std::fgetc(file.get())) != EOF;) text += static_cast<char>(c);
    return text;
  }
};

// Each step moves the clock, then makes the call of its kind; "log" reads the log's line.
struct Step {
  int advance_ms;
  enum { stage, points, log } call;
  std::string stage_text;
  std::int64_t done, all;
  std::string expected_line;
};

TEST(Progress, LogLinesTellTheTimeTheStageAndTheTimeLeft) {
  File out;
  Progress::Clock::time_point now{};
  const std::vector<Step> steps{
      {0, Step::stage, "reference modes of 76 beads (228 modes)", 0, 0, ""},
      {45'000, Step::log, "", 0, 0,
       "surfdpa: progress at 45 s: reference modes of 76 beads (228 modes)\n"},
      {0, Step::stage, "scoring 316 probe points", 0, 0, ""},
      {0, Step::log, "", 0, 0, "surfdpa: progress at 45 s: scoring 316 probe points\n"},
      {20'000, Step::points, "", 79, 316, ""},  // a quarter of the points in 20 s
      {0, Step::log, "", 0, 0,
       "surfdpa: progress at 65 s: probe points 79 of 316, about 60 s left\n"},
      // No point for 20 s more: the estimate grows with the time spent.
      {20'000, Step::log, "", 0, 0,
       "surfdpa: progress at 85 s: probe points 79 of 316, about 120 s left\n"},
      {500, Step::stage, "writing", 0, 0, ""},
      {0, Step::log, "", 0, 0, "surfdpa: progress at 85 s: writing\n"},
  };
  {
    // The log's own thread waits a day: within the test only log_line() makes lines.
    Progress progress(out.file.get(), false, std::chrono::hours(24), [&now] { return now; });
    for (const Step& step : steps) {
      now += milliseconds(step.advance_ms);
      if (step.call == Step::stage) progress.stage(step.stage_text);
      if (step.call == Step::points) progress.points(step.done, step.all);
      if (step.call == Step::log) {
        EXPECT_EQ(progress.log_line(), step.expected_line);
      }
    }
  }
  EXPECT_EQ(out.text(), "") << "a log gets a line only when its interval has passed";
}

TEST(Progress, ATerminalLineIsRedrawnAtMostFiveTimesASecondAndClearedAtTheEnd) {
  File out;
  Progress::Clock::time_point now{};
  {
    Progress progress(out.file.get(), true, seconds(30), [&now] { return now; });
    progress.stage("scoring 4 probe points");
    now += milliseconds(250);
    progress.points(1, 4);  // drawn: 250 ms since the last line
    now += milliseconds(100);
    progress.points(2, 4);  // not drawn: 100 ms since the last line
    now += milliseconds(50);
    progress.points(4, 4);  // drawn: the last point
  }
  EXPECT_EQ(out.text(),
            "\r\033[Ksurfdpa: scoring 4 probe points"
            "\r\033[Ksurfdpa: probe points 1 of 4, about 1 s left"
            "\r\033[Ksurfdpa: probe points 4 of 4, about 0 s left"
            "\r\033[K");
}

}  // namespace
}  // namespace surfdpa
