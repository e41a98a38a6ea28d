#pragma once
// The score file: one line per probe point, written as soon as the point is scored.
#include <fstream>
#include <string>

namespace surfdpa {

class ScoreFile {
 public:
  // Opens the file for writing, creating it if missing. An existing file is not emptied yet:
  // it keeps its content unless a line is written. Throws IoError when it cannot be opened.
  explicit ScoreFile(std::string name);

  // Writes one line; the first line written replaces the file's whole content. Each line
  // reaches the file at once, so the lines written stay there whatever ends the run.
  void write_line(const std::string& line);

  void close();

 private:
  void check(const char* what) const;

  std::string name_;
  std::ofstream out_;
  bool emptied_ = false;
};

// The line of probe point p: "(1x,3F9.3,2x,F12.6,I10)", 52 columns.
std::string score_line(const double xyz[3], double score, std::int64_t serial);

}  // namespace surfdpa
