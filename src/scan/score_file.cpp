#include "scan/score_file.hpp"

#include "common/fixed_format.hpp"
#include "common/status.hpp"

namespace surfdpa {

ScoreFile::ScoreFile(std::string name) : name_(std::move(name)) {
  out_.open(name_, std::ios::out | std::ios::app);
  check("cannot open");
}

void ScoreFile::write_line(const std::string& line) {
  if (!emptied_) {
    out_.close();
    out_.open(name_, std::ios::out | std::ios::trunc);
    check("cannot open");
    emptied_ = true;
  }
  out_ << line << '\n' << std::flush;
  check("cannot write");
}

void ScoreFile::close() {
  out_.close();
  check("cannot close");
}

void ScoreFile::check(const char* what) const {
  if (out_.fail()) throw IoError(std::string(what) + " the score file '" + name_ + "'");
}

std::string score_line(const double xyz[3], double score, std::int64_t serial) {
  return blanks(1) + real_field(xyz[0], 9, 3) + real_field(xyz[1], 9, 3) +
         real_field(xyz[2], 9, 3) + blanks(2) + real_field(score, 12, 6) + int_field(serial, 10);
}

}  // namespace surfdpa
