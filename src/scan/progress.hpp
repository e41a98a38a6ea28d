#pragma once
// Progress of a scan on the error stream, shown only when that stream is a terminal: the stage,
// then the probe points done of all with an estimate of the time left. Nothing is written
// anywhere else, and nothing at all when the error stream is not a terminal.
#include <chrono>
#include <cstdint>
#include <string>

namespace surfdpa {

class Progress {
 public:
  Progress();
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  void stage(const std::string& text);
  // Called after each probe point; redraws at most five times a second.
  void points(std::int64_t done, std::int64_t all);

 private:
  void show(const std::string& text);

  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point started_, last_;
};

}  // namespace surfdpa
