#pragma once
// A plain data file of the scan (protein, probe points, scores) read record by record with
// surfdpa's own free-format reader.
#include <span>
#include <string>

#include "common/free_format.hpp"

namespace surfdpa::prep {

class RecordFile {
 public:
  // Opens the file ("-": standard input); `what` names it in messages ("protein file").
  // Throws PrepError.
  RecordFile(const std::string& path, std::string what);

  // Reads the next record into the fields: false at the end of the file; a record that
  // cannot be read throws PrepError naming the file, the record and what was found.
  bool next(std::span<const Field> fields);

  // "score file 'x.score', record 3": for messages about the record just read.
  std::string where() const;

  // "score file 'x.score'" (or "... on standard input"): for messages about the whole file.
  std::string name() const;

 private:
  std::string path_;
  std::string what_;
  TextInput input_;
  std::size_t records_ = 0;
};

}  // namespace surfdpa::prep
