// Runs surfdpa on one end-to-end case folder and compares what it did with what the folder
// expects. A case folder holds:
//   deck.inp          the input deck, given on standard input
//   fixture           optional: a protein of the test data folder whose files are copied in
//   files/            optional: more files placed in the run folder (an existing score file...)
//   expected.stdout   standard output; "<cpu-seconds>" stands for the 10-column seconds field
//   expected.status   optional: the exit status (default 0)
//   expected.stderr   optional: a text the error stream must contain (default: it is empty);
//                     the progress lines of a long run ("surfdpa: progress at ...") aside
//   expected/         optional: files the run folder must hold afterwards, byte for byte
//   absent            optional: names of files the run must not have created
//   arguments         optional: the command-line arguments, one line as a shell reads it
//   environment       optional: NAME=VALUE lines set for the run
//   memory_limit      optional: the run's address-space limit in KiB (skipped under the
//                     address and thread sanitizers, which reserve far more address space)
//   stdin             optional: "closed" or "directory" in place of the deck on standard input
//   stdout            optional: "closed" or "full" (/dev/full) in place of the captured output
//   locked            optional: the name of a file in the run folder that another process (this
//                     runner) holds under an exclusive lock (flock) while the run goes on
// Usage: e2e_runner CASE_DIR SURFDPA_BINARY TEST_DATA_DIR [NAME=VALUE ...]
// Each NAME=VALUE is set in the run's environment (SURFDPA_ISA, SURFDPA_THREADS); a forced
// instruction set the processor does not run skips the case (exit status 77), one the program
// does not know fails it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dpa/isa.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The error stream without the progress lines that a run longer than their interval writes.
std::string without_progress(const std::string& text) {
  std::string kept;
  for (const std::string& line : lines_of(text))
    if (line.rfind("surfdpa: progress at ", 0) != 0) kept += line + "\n";
  return kept;
}

std::string trimmed(const std::string& text) {
  const auto b = text.find_first_not_of(" \n");
  const auto e = text.find_last_not_of(" \n");
  return b == std::string::npos ? "" : text.substr(b, e - b + 1);
}

// The success report's seconds field (columns 10-19) differs from run to run.
bool same_line(const std::string& expected, const std::string& actual) {
  const std::string placeholder = "<cpu-seconds>";
  const auto at = expected.find(placeholder);
  if (at == std::string::npos) return expected == actual;
  if (actual.size() != at + 10 || actual.compare(0, at, expected, 0, at) != 0) return false;
  return actual.substr(at).find_first_not_of(" 0123456789.*") == std::string::npos;
}

// Compares two texts line by line; reports the first difference with both versions.
bool compare(const std::string& what, const std::string& expected, const std::string& actual) {
  const auto e = lines_of(expected), a = lines_of(actual);
  for (std::size_t i = 0; i < std::max(e.size(), a.size()); ++i) {
    const std::string el = i < e.size() ? e[i] : "<no line>";
    const std::string al = i < a.size() ? a[i] : "<no line>";
    if (!same_line(el, al)) {
      std::cerr << what << ": first difference at line " << i + 1 << "\n  expected: [" << el
                << "]\n  actual:   [" << al << "]\n";
      return false;
    }
  }
  const bool cpu_masked = expected.find("<cpu-seconds>") != std::string::npos;
  if (!cpu_masked && expected != actual) {  // same lines, other line ends
    std::cerr << what << ": differs in its line ends\n";
    return false;
  }
  return true;
}

constexpr int skipped = 77;

// Whether the case runs with the instruction set of that name: not where the processor lacks
// it. A name the program does not know is a mistake in the case, not a processor to skip.
enum class IsaSetting { runs, not_run_here, unknown };

IsaSetting check_isa(const std::string& name) {
  const std::optional<surfdpa::dpa::Isa> isa = surfdpa::dpa::isa_named(name);
  if (!isa) return IsaSetting::unknown;
  for (const surfdpa::dpa::Isa runs : surfdpa::dpa::supported_isas())
    if (runs == *isa) return IsaSetting::runs;
  return IsaSetting::not_run_here;
}

// The address and thread sanitizers reserve far more address space than a memory limit allows.
bool under_a_sanitizer() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return true;
#else
  return false;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: e2e_runner CASE_DIR SURFDPA_BINARY TEST_DATA_DIR [NAME=VALUE ...]\n";
    return 2;
  }
  const fs::path case_dir = argv[1], binary = fs::absolute(argv[2]), data_dir = argv[3];
  for (int a = 4; a < argc; ++a) {
    const std::string setting = argv[a];
    const auto eq = setting.find('=');
    if (eq == std::string::npos) {
      std::cerr << "e2e_runner: expected NAME=VALUE, found '" << setting << "'\n";
      return 2;
    }
    if (setting.substr(0, eq) == "SURFDPA_ISA") {
      const std::string name = setting.substr(eq + 1);
      const IsaSetting isa = check_isa(name);
      if (isa == IsaSetting::unknown) {
        std::cerr << "e2e_runner: SURFDPA_ISA=" << name << " names no instruction set\n";
        return 2;
      }
      if (isa == IsaSetting::not_run_here) {
        std::cout << "skipped: this processor does not run " << name << "\n";
        return skipped;
      }
    }
    setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
  }
  if (fs::exists(case_dir / "environment"))
    for (const std::string& line : lines_of(read_file(case_dir / "environment")))
      if (const auto eq = line.find('='); eq != std::string::npos)
        setenv(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str(), 1);
  std::string limit;
  if (fs::exists(case_dir / "memory_limit")) {
    if (under_a_sanitizer()) {
      std::cout << "skipped: a memory limit under a sanitizer\n";
      return skipped;
    }
    limit = "ulimit -v " + trimmed(read_file(case_dir / "memory_limit")) + " && ";
  }
  std::string input = "< '" + (case_dir / "deck.inp").string() + "'";
  if (fs::exists(case_dir / "stdin"))
    input = trimmed(read_file(case_dir / "stdin")) == "closed" ? "<&-" : "< .";
  std::random_device seed;
  const fs::path top = fs::temp_directory_path() /
                       ("surfdpa-e2e-" + std::to_string(seed()) + std::to_string(seed()));
  const fs::path run = top / "run";
  fs::create_directories(run);

  if (fs::exists(case_dir / "fixture"))
    for (const auto& f :
         fs::directory_iterator(data_dir / trimmed(read_file(case_dir / "fixture"))))
      fs::copy(f.path(), run / f.path().filename());
  if (fs::exists(case_dir / "files"))
    fs::copy(case_dir / "files", run,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);

  int lock_holder = -1;
  if (fs::exists(case_dir / "locked")) {
    const fs::path locked = run / trimmed(read_file(case_dir / "locked"));
    lock_holder = open(locked.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lock_holder < 0 || flock(lock_holder, LOCK_EX | LOCK_NB) != 0) {
      std::cerr << "e2e_runner: cannot lock " << locked << "\n";
      fs::remove_all(top);
      return 2;
    }
  }

  std::string output_file = "> '" + (top / "stdout").string() + "'";
  if (fs::exists(case_dir / "stdout"))
    output_file = trimmed(read_file(case_dir / "stdout")) == "closed" ? ">&-" : "> /dev/full";
  const std::string arguments =
      fs::exists(case_dir / "arguments") ? " " + trimmed(read_file(case_dir / "arguments")) : "";
  const std::string command = "cd '" + run.string() + "' && " + limit + "'" + binary.string() +
                              "'" + arguments + " " + input + " " + output_file + " 2> '" +
                              (top / "stderr").string() + "'";
  const int raw = std::system(command.c_str());
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  if (lock_holder >= 0) close(lock_holder);

  bool ok = compare("standard output", read_file(case_dir / "expected.stdout"),
                    read_file(top / "stdout"));
  const int expected_status = fs::exists(case_dir / "expected.status")
                                  ? std::stoi(read_file(case_dir / "expected.status"))
                                  : 0;
  if (status != expected_status) {
    std::cerr << "exit status: expected " << expected_status << ", got " << status << "\n";
    ok = false;
  }
  const std::string err = without_progress(read_file(top / "stderr"));
  if (fs::exists(case_dir / "expected.stderr")) {
    const std::string wanted = trimmed(read_file(case_dir / "expected.stderr"));
    if (err.find(wanted) == std::string::npos) {
      std::cerr << "error stream: expected to contain [" << wanted << "], got [" << err << "]\n";
      ok = false;
    }
  } else if (!err.empty()) {
    std::cerr << "error stream: expected nothing, got [" << err << "]\n";
    ok = false;
  }
  if (fs::exists(case_dir / "expected"))
    for (const auto& f : fs::directory_iterator(case_dir / "expected")) {
      const fs::path produced = run / f.path().filename();
      if (!fs::exists(produced)) {
        std::cerr << f.path().filename() << ": not written\n";
        ok = false;
      } else {
        ok = compare(f.path().filename().string(), read_file(f.path()), read_file(produced)) && ok;
      }
    }
  if (fs::exists(case_dir / "absent"))
    for (const std::string& name : lines_of(read_file(case_dir / "absent")))
      if (!name.empty() && fs::exists(run / name)) {
        std::cerr << name << ": written, but the run should not have created it\n";
        ok = false;
      }

  fs::remove_all(top);
  std::cout << (ok ? "passed: " : "FAILED: ") << case_dir.filename().string() << "\n";
  return ok ? 0 : 1;
}
