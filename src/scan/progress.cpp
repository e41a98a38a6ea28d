#include "scan/progress.hpp"

#include <unistd.h>

#include <cstdio>

namespace surfdpa {

Progress::Progress()
    : shown_(isatty(STDERR_FILENO) == 1),
      started_(std::chrono::steady_clock::now()),
      last_(started_) {}

Progress::~Progress() {
  if (shown_ && drawn_) std::fputs("\r\033[K", stderr);  // leave the terminal line clean
}

void Progress::show(const std::string& text) {
  std::fprintf(stderr, "\r\033[Ksurfdpa: %s", text.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::stage(const std::string& text) {
  if (!shown_) return;
  started_ = std::chrono::steady_clock::now();
  show(text);
}

void Progress::points(std::int64_t done, std::int64_t all) {
  if (!shown_) return;
  const auto now = std::chrono::steady_clock::now();
  if (done < all && now - last_ < std::chrono::milliseconds(200)) return;
  last_ = now;
  const double spent = std::chrono::duration<double>(now - started_).count();
  const double left =
      done > 0 ? spent * static_cast<double>(all - done) / static_cast<double>(done) : 0;
  char text[120];
  std::snprintf(text, sizeof text, "probe points %lld of %lld, about %.0f s left",
                static_cast<long long>(done), static_cast<long long>(all), left);
  show(text);
}

}  // namespace surfdpa
