#pragma once
// Helpers shared by the tests: temporary folders and files.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace surfdpa::test {

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
 public:
  TempDir() {
    std::random_device seed;
    path_ = std::filesystem::temp_directory_path() /
            ("surfdpa-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
    std::filesystem::create_directories(path_);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

  // Writes `text` to the file `name` in this folder and returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    std::ofstream(file(name), std::ios::binary) << text;
    return file(name);
  }

 private:
  std::filesystem::path path_;
};

// Settings that are no setting, each with the way every message quotes what it found: at most
// 40 characters, bytes that are not printable as \xNN. `fill` is a character that keeps a value
// of its own kind, so that only the length and the escapes make it wrong.
struct QuotedSetting {
  const char* what;
  std::string setting;
  std::string quoted;
};
inline std::vector<QuotedSetting> quoted_setting_cases(char fill, const std::string& start) {
  const std::string forty(40, fill);
  return {
      {"a long value", std::string(100000, fill), "'" + forty + "' (100000 characters, the first 40)"},
      {"escape bytes", start + "\x1b[2J\x7f\xff\n", "'" + start + "\\x1B[2J\\x7F\\xFF\\x0A'"},
      {"escape bytes past the 40th character", forty + "\x1b]0;x\x07",
       "'" + forty + "' (46 characters, the first 40)"},
      {"escape bytes within a long value", std::string(39, fill) + "\x1b" + forty,
       "'" + std::string(39, fill) + "\\x1B' (80 characters, the first 40)"},
  };
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace surfdpa::test
