// The score file under write failures: a file-size limit stops the writes part-way through a
// line, as a full disk does; and its lock, which keeps a second run from writing it at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>

#include "common/status.hpp"
#include "scan/score_file.hpp"
#include "test_support.hpp"

namespace surfdpa {
namespace {

const std::string line(52, 'x');  // a score line's width

// Writes `lines` lines to the score file in a child process whose files may not grow past
// `limit` bytes. Returns the child's exit status: 0 when all were written, 3 when a write
// failed with the expected message.
int write_under_limit(const std::string& name, int lines, rlim_t limit) {
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_FSIZE, &r);
    try {
      ScoreFile out(name);
      for (int i = 0; i < lines; ++i) out.write_line(line);
      out.close();
    } catch (const IoError& e) {
      _exit(std::string(e.what()) == "cannot write the score file '" + name + "': File too large"
                ? 3
                : 4);
    }
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string lines_of_width(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += line + '\n';
  return text;
}

TEST(ScoreFile, FailedWriteLeavesWholeLinesOrTheOldContent) {
  const std::string old = "an older score file\nof two lines\n";
  struct Case {
    const char* what;
    bool existing;
    rlim_t limit;
    std::string expected;
  } cases[] = {
      {"no byte may be written: the old file stays", true, 0, old},
      {"the first line is cut: the old file stays", true, 20, old},
      {"the first line is cut, no old file: empty", false, 20, ""},
      {"the tenth line is cut: nine whole lines", true, 10 * 53 - 7, lines_of_width(9)},
      {"the limit falls between lines", true, 3 * 53, lines_of_width(3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string name = dir.file("out.score");
    if (c.existing) dir.write("out.score", old);
    EXPECT_EQ(write_under_limit(name, 12, c.limit), 3);
    EXPECT_EQ(test::read_file(name), c.expected);
  }
}

TEST(ScoreFile, FirstLineReplacesALongerOldFile) {
  test::TempDir dir;
  const std::string name = dir.write("out.score", std::string(500, 'o') + '\n');
  EXPECT_EQ(write_under_limit(name, 2, RLIM_INFINITY), 0);
  EXPECT_EQ(test::read_file(name), lines_of_width(2));
}

// Another process that holds the score file: it takes hold (`hold`), tells the test, and then
// stays until the test lets it go (it ends) or kills it.
class Holder {
 public:
  explicit Holder(const std::function<void()>& hold) {
    int ready[2], release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(release[1]);
      try {
        hold();
      } catch (...) {
        _exit(1);
      }
      char byte = 1;
      if (write(ready[1], &byte, 1) != 1) _exit(1);
      while (read(release[0], &byte, 1) < 0) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char byte = 0;
    held_ = read(ready[0], &byte, 1) == 1;
    close(ready[0]);
  }
  ~Holder() { end(false); }
  bool held() const { return held_; }
  // Ends the holder: let go, or killed with SIGKILL. Returns how it ended.
  std::string end(bool kill_it) {
    if (pid_ <= 0) return "";
    if (kill_it) kill(pid_, SIGKILL);
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) ? "killed" : "ended";
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
  bool held_ = false;
};

// A score file held by another process (another run writing it, or any lock on it) is refused
// with one message naming it and is left exactly as the holder has it; once the holder has
// gone, however it went (a killed run leaves no lock behind), the next run writes the file.
TEST(ScoreFile, HeldByAnotherProcessIsRefusedAndLeftAsItWas) {
  const std::string old = "an older score file\nof two lines\n";
  const auto locked = [](const std::string& name, int how) {
    return [name, how] {
      const int fd = open(name.c_str(), O_RDWR);
      if (fd < 0 || flock(fd, how) != 0) throw std::runtime_error("lock");
    };
  };
  const auto scanning = [](const std::string& name) {
    return [name] {
      static ScoreFile* out = nullptr;  // the run holds its file until it ends
      out = new ScoreFile(name);
      out->write_line(line);
      out->write_line(line);
    };
  };
  struct Case {
    const char* what;
    bool scan;     // the holder is a run writing two lines, else a plain lock
    int how;       // the plain lock: LOCK_EX or LOCK_SH
    bool killed;   // the holder is killed (SIGKILL), else it ends
  } cases[] = {
      {"another run writing it, which ends", true, 0, false},
      {"another run writing it, killed", true, 0, true},
      {"an exclusive lock", false, LOCK_EX, false},
      {"a shared lock", false, LOCK_SH, false},
      {"an exclusive lock, its holder killed", false, LOCK_EX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    const std::string name = dir.write("out.score", old);
    Holder holder(c.scan ? std::function<void()>(scanning(name))
                         : std::function<void()>(locked(name, c.how)));
    ASSERT_TRUE(holder.held());
    const std::string held = test::read_file(name);
    EXPECT_EQ(held, c.scan ? lines_of_width(2) : old);
    try {
      ScoreFile out(name);
      out.write_line("refused run");
      ADD_FAILURE() << "the held file was opened for writing";
    } catch (const IoError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write the score file '" + name +
                                           "': another run is writing it (it holds the file's lock)");
    }
    EXPECT_EQ(test::read_file(name), held);
    EXPECT_EQ(holder.end(c.killed), c.killed ? "killed" : "ended");
    EXPECT_EQ(test::read_file(name), held);  // whole lines, as the holder left them
    ScoreFile next(name);
    next.write_line(line);
    next.close();
    EXPECT_EQ(test::read_file(name), lines_of_width(1));
  }
}

// The lock is per opening of the file, so a second score file on the same file is refused in
// one process too; a device is not locked (its bytes go out in order, and two runs may well
// both write to /dev/null).
TEST(ScoreFile, RegularFilesAreLockedDevicesAreNot) {
  test::TempDir dir;
  const std::string name = dir.file("out.score");
  ScoreFile first(name);
  EXPECT_THROW(ScoreFile second(name), IoError);
  ScoreFile null_first("/dev/null");
  ScoreFile null_second("/dev/null");
  null_first.write_line(line);
  null_second.write_line(line);
  first.close();
  ScoreFile again(name);  // closed: the lock is gone
  again.close();
}

}  // namespace
}  // namespace surfdpa
