#include "scan/score_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/fixed_format.hpp"
#include "common/status.hpp"

namespace surfdpa {

namespace {

// Writes all of text at offset (or, for a file without offsets, at its end); returns the
// system's error number, 0 when every byte was written.
int write_all(int fd, const std::string& text, std::int64_t offset, bool positioned) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = positioned ? ::pwrite(fd, text.data() + done, text.size() - done,
                                            static_cast<off_t>(offset + done))
                                 : ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

ScoreFile::ScoreFile(std::string name) : name_(std::move(name)) {
  // Read access lets a failed first line put back the bytes it overwrote; a file that may
  // only be written is opened for writing alone.
  fd_ = ::open(name_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0 && errno == EACCES) fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) fail("cannot open", errno);
  struct stat st {};
  regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  if (regular_) lock();
}

// Two runs writing one file would leave a mix of their lines: the file is held under an
// exclusive lock from before its content is replaced until it is closed, and a run that finds
// it held is refused before it writes a byte. The lock goes with the process, however that
// ends (a killed run does not leave it behind). A device or a pipe is not locked: its bytes go
// out in order and are not a file's lines. On a file system without locks the file is written
// unlocked.
void ScoreFile::lock() {
  int result;
  do result = ::flock(fd_, LOCK_EX | LOCK_NB);
  while (result != 0 && errno == EINTR);
  if (result == 0 || errno != EWOULDBLOCK) return;
  ::close(fd_);
  fd_ = -1;
  throw IoError("cannot write the score file '" + name_ +
                "': another run is writing it (it holds the file's lock)");
}

ScoreFile::~ScoreFile() {
  if (fd_ >= 0) ::close(fd_);
}

void ScoreFile::write_line(const std::string& line) {
  const std::string text = line + '\n';
  if (!regular_) {
    // A device or a pipe: the bytes go out in order and cannot be taken back.
    if (const int error = write_all(fd_, text, 0, false)) fail("cannot write", error);
  } else if (!emptied_) {
    replace_content(text);
  } else {
    append(text);
  }
  emptied_ = true;
}

// The first line goes over the start of the old content, which is cut off only once the line
// is there; a line that fails puts back the bytes it overwrote and the old length.
void ScoreFile::replace_content(const std::string& text) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) fail("cannot write", errno);
  std::string saved(text.size(), '\0');
  const ssize_t kept = ::pread(fd_, saved.data(), saved.size(), 0);
  saved.resize(static_cast<std::size_t>(std::max<ssize_t>(kept, 0)));
  if (const int error = write_all(fd_, text, 0, true)) {
    write_all(fd_, saved, 0, true);
    (void)::ftruncate(fd_, st.st_size);
    fail("cannot write", error);
  }
  if (::ftruncate(fd_, static_cast<off_t>(text.size())) != 0) fail("cannot write", errno);
  written_ = static_cast<std::int64_t>(text.size());
}

// A line that fails is cut off again, so the file ends with the last whole line.
void ScoreFile::append(const std::string& text) {
  if (const int error = write_all(fd_, text, written_, true)) {
    (void)::ftruncate(fd_, static_cast<off_t>(written_));
    fail("cannot write", error);
  }
  written_ += static_cast<std::int64_t>(text.size());
}

void ScoreFile::close() {
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail("cannot close", errno);
}

void ScoreFile::fail(const char* what, int error) const {
  throw IoError(std::string(what) + " the score file '" + name_ + "': " + std::strerror(error));
}

std::string score_line(const double xyz[3], double score, std::int64_t serial) {
  return blanks(1) + real_field(xyz[0], 9, 3) + real_field(xyz[1], 9, 3) +
         real_field(xyz[2], 9, 3) + blanks(2) + real_field(score, 12, 6) + int_field(serial, 10);
}

}  // namespace surfdpa
