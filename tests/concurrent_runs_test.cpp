// The real program on one score file twice at once, and killed while it writes: the second run
// is refused without writing a line, the killed run leaves whole lines (the start of what the
// full run writes) and no lock, and the next run writes the whole file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "test_support.hpp"

namespace surfdpa {
namespace {

const std::string data_dir = SURFDPA_TEST_DATA;
const std::string golden_all = SURFDPA_E2E_CASES "/golden_1ubi_all/expected/1ubi_all.score";

// A run of surfdpa in `folder`, its deck on standard input, on one thread.
pid_t start_run(const test::TempDir& folder, const std::string& deck) {
  const pid_t child = fork();
  if (child == 0) {
    const std::string out = folder.file(deck + ".stdout"), err = folder.file(deck + ".stderr");
    if (chdir(folder.path().c_str()) != 0) _exit(120);
    const int in = open(deck.c_str(), O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || o < 0 || e < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(121);
    setenv("SURFDPA_THREADS", "1", 1);
    execl(SURFDPA_BINARY, "surfdpa", static_cast<char*>(nullptr));
    _exit(122);
  }
  return child;
}

// The exit status, or 128 + the signal that ended it.
int wait_for(pid_t run) {
  int status = 0;
  if (waitpid(run, &status, 0) != run) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string deck(const std::string& surfcrd) {
  return "'1ubi.cacrd' '" + surfcrd + "' 'out.score'\n1.0 1.0 1.0 1.0 1.0\n10.0 8.0 8.0 10.0\n" +
         "0 0.0\n1.0e-05\n";
}

off_t size_of(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 ? st.st_size : -1;
}

// Whether some process holds a lock on the file (taking one ourselves fails).
bool locked_by_another(const std::string& name) {
  const int fd = open(name.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool taken = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return !taken;
}

TEST(ConcurrentRuns, SecondRunIsRefusedKilledRunLeavesWholeLinesAndNoLock) {
  test::TempDir dir;
  const std::string protein = test::read_file(data_dir + "/1ubi/1ubi.cacrd");
  const std::string points = test::read_file(data_dir + "/1ubi/1ubi.surfcrd");
  const std::string golden = test::read_file(golden_all);
  constexpr int points_in_file = 316, repeats = 200;  // a scan of some seconds
  constexpr std::size_t width = 53;                    // a score line and its line end
  ASSERT_EQ(golden.size(), points_in_file * width);
  std::string many;
  for (int r = 0; r < repeats; ++r) many += points;
  dir.write("1ubi.cacrd", protein);
  dir.write("1ubi.surfcrd", points);
  dir.write("many.surfcrd", many);
  dir.write("long.inp", deck("many.surfcrd"));
  dir.write("short.inp", deck("1ubi.surfcrd"));
  const std::string score = dir.write("out.score", "an older score file\n");

  // The long scan, until it has written a few lines.
  const pid_t first = start_run(dir, "long.inp");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (size_of(score) < static_cast<off_t>(3 * width)) {
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, WNOHANG), 0) << "the long scan ended early";
    ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "the long scan wrote no lines";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(locked_by_another(score));

  // A second run on the same score file meanwhile: refused, no report, not a line of its own.
  EXPECT_EQ(wait_for(start_run(dir, "short.inp")), 2);
  EXPECT_EQ(test::read_file(dir.file("short.inp.stdout")), "");
  EXPECT_EQ(test::read_file(dir.file("short.inp.stderr")),
            "surfdpa: cannot write the score file 'out.score': another run is writing it (it holds "
            "the file's lock)\n");

  // The long scan killed: whole lines, the start of the full scan's lines, and no lock left.
  kill(first, SIGKILL);
  EXPECT_EQ(wait_for(first), 128 + SIGKILL);
  const std::string left = test::read_file(score);
  ASSERT_EQ(left.size() % width, 0u) << "a cut line";
  const std::size_t lines = left.size() / width;
  EXPECT_GE(lines, 3u);
  EXPECT_LT(lines, static_cast<std::size_t>(points_in_file * repeats)) << "not killed mid-scan";
  for (std::size_t p = 1; p <= lines; ++p) {
    // Point p is point (p-1) mod 316 + 1 of the protein's file: the same line, its own serial.
    char serial[32];
    std::snprintf(serial, sizeof serial, "%10zu\n", p);
    const std::string expected = golden.substr((p - 1) % points_in_file * width, width - 11) + serial;
    ASSERT_EQ(left.substr((p - 1) * width, width), expected) << "line " << p;
  }
  EXPECT_FALSE(locked_by_another(score));

  // The next run writes the whole file.
  EXPECT_EQ(wait_for(start_run(dir, "short.inp")), 0);
  EXPECT_EQ(test::read_file(dir.file("short.inp.stderr")), "");
  EXPECT_TRUE(test::read_file(score) == golden) << "the score file is not the full scan's";
}

}  // namespace
}  // namespace surfdpa
