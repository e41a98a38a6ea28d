// The score file under write failures: a file-size limit stops the writes part-way through a
// line, as a full disk does.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

}  // namespace
}  // namespace surfdpa
