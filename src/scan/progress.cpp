/*
 * Reports scan progress in one of two ways, chosen at construction. On a terminal, stage and
 * points redraw one line in place. Otherwise a background thread writes a timed line every
 * interval until destruction. State shared with that thread is guarded by mutex_, and time is read
 * through now_ so a caller can supply its own clock.
 */
#include "scan/progress.hpp"

#include <unistd.h>

namespace surfdpa {

Progress::Progress()
    : Progress(stderr, isatty(STDERR_FILENO) == 1, std::chrono::seconds(30), Clock::now) {}

Progress::Progress(std::FILE* out, bool terminal, Clock::duration interval,
                   std::function<Clock::time_point()> now)
    : out_(out),
      terminal_(terminal),
      now_(std::move(now)),
      started_(now_()),
      stage_started_(started_),
      last_(started_) {
  // A terminal gets no thread, so log_ stays unjoinable and the destructor skips the join.
  if (terminal_) return;
  log_ = std::thread([this, interval] {
    std::unique_lock lock(mutex_);
    // wait_for returns false on a timeout, which writes a line, and true once stopping_ is set,
    // which ends the thread. A scan shorter than one interval writes nothing.
    while (!stop_.wait_for(lock, interval, [this] { return stopping_; })) {
      std::fputs(line_at(now_()).c_str(), out_);
      std::fflush(out_);
    }
  });
}

Progress::~Progress() {
  {
    const std::lock_guard lock(mutex_);
    // stopping_ is set under the lock so the thread cannot check the predicate and then miss the
    // notify.
    stopping_ = true;
  }
  stop_.notify_all();
  if (log_.joinable()) log_.join();
  if (terminal_ && drawn_) std::fputs("\r\033[K", out_);  // leave the terminal line clean
}

std::string Progress::text(Clock::time_point now) const {
  // Before the first point only the stage text is shown.
  if (done_ <= 0) return stage_;
  const double spent = std::chrono::duration<double>(now - stage_started_).count();
  // The time left is linear in the points done; for example, 50 of 200 done after 10 s gives 10 *
  // 150 / 50 = 30 s.
  const double left = spent * static_cast<double>(all_ - done_) / static_cast<double>(done_);
  char text[120];
  std::snprintf(text, sizeof text, "probe points %lld of %lld, about %.0f s left",
                static_cast<long long>(done_), static_cast<long long>(all_), left);
  return text;
}

std::string Progress::line_at(Clock::time_point now) const {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(now - started_).count();
  return "surfdpa: progress at " + std::to_string(seconds) + " s: " + text(now) + "\n";
}

std::string Progress::log_line() {
  const std::lock_guard lock(mutex_);
  return line_at(now_());
}

void Progress::show(const std::string& text) {
  std::fprintf(out_, "\r\033[Ksurfdpa: %s", text.c_str());
  std::fflush(out_);
  drawn_ = true;
}

void Progress::stage(const std::string& text) {
  const std::lock_guard lock(mutex_);
  stage_ = text;
  stage_started_ = now_();
  done_ = all_ = 0;
  if (terminal_) show(stage_);
}

void Progress::points(std::int64_t done, std::int64_t all) {
  const std::lock_guard lock(mutex_);
  done_ = done;
  all_ = all;
  if (!terminal_) return;
  const auto now = now_();
  // Redraws are throttled to 200 ms, but the last point is always drawn.
  if (done < all && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  show(text(now));
}

}  // namespace surfdpa
