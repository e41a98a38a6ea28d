#pragma once
// The score file: one line per probe point, in file order.
#include <cstdint>
#include <string>

namespace surfdpa {

class ScoreFile {
 public:
  // Opens the file for writing, creating it if missing, and holds it under an exclusive lock
  // (a regular file) until it is closed or the process ends. An existing file is not emptied
  // yet: it keeps its content unless a line is written. Throws IoError when it cannot be
  // opened, or when another process holds its lock (another run writing it): then it is left
  // exactly as it was.
  explicit ScoreFile(std::string name);
  ScoreFile(const ScoreFile&) = delete;
  ScoreFile& operator=(const ScoreFile&) = delete;
  ~ScoreFile();

  // Writes one line; the first line written replaces the file's whole content. Each line
  // reaches the file at once, so the lines written stay there whatever ends the run. When a
  // line cannot be written (a full disk, a file-size limit), the file is left as it was
  // before it: whole lines only, and the old content if no line was written yet; then
  // IoError is thrown.
  void write_line(const std::string& line);

  void close();

 private:
  void fail(const char* what, int error) const;
  void lock();
  void replace_content(const std::string& text);
  void append(const std::string& text);

  std::string name_;
  int fd_ = -1;
  bool regular_ = false;      // a regular file, whose length can be cut back
  bool emptied_ = false;      // the first line has replaced the old content
  std::int64_t written_ = 0;  // bytes of whole lines in the file
};

// The line of probe point p: "(1x,3F9.3,2x,F12.6,I10)", 52 columns.
std::string score_line(const double xyz[3], double score, std::int64_t serial);

}  // namespace surfdpa
