#pragma once
// Progress of a scan on the error stream: the stage, then the probe points done of all with an
// estimate of the time left. On a terminal one line is redrawn in place. Elsewhere (a job's
// log) a line is written at most every 30 seconds, by a thread of its own, so that the log shows
// where a long scan is, also inside a long stage; a scan that ends sooner writes none. Nothing
// is written anywhere else.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace surfdpa {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // On the error stream, every 30 s when it is not a terminal.
  Progress();
  // On `out`, redrawn in place when `terminal`, otherwise a line every `interval`; the time
  // read from `now`.
  Progress(std::FILE* out, bool terminal, Clock::duration interval,
           std::function<Clock::time_point()> now);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void stage(const std::string& text);
  // Called after each probe point; redraws a terminal's line at most five times a second.
  void points(std::int64_t done, std::int64_t all);
  // The line a log gets now: the time since the start, then the stage, or the points done of
  // all and the time left.
  std::string log_line();

 private:
  std::string text(Clock::time_point now) const;
  std::string line_at(Clock::time_point now) const;
  void show(const std::string& text);

  std::FILE* out_;
  bool terminal_;
  std::function<Clock::time_point()> now_;
  bool drawn_ = false;
  Clock::time_point started_, stage_started_, last_;
  std::string stage_;
  std::int64_t done_ = 0, all_ = 0;
  std::mutex mutex_;  // the state above, between the scan and the log's thread
  std::condition_variable stop_;
  bool stopping_ = false;
  std::thread log_;
};

}  // namespace surfdpa
