/*
 * Reads a text file or standard input record by record, counting records so that every error names
 * the file and the record.
 */
#include "prep/record_file.hpp"

#include "prep/error.hpp"

namespace surfdpa::prep {

RecordFile::RecordFile(const std::string& path, std::string what)
    : path_(path),
      what_(std::move(what)),
      input_(path == "-" ? TextInput::standard_input() : TextInput(path)) {
  if (!input_.is_open()) throw PrepError("cannot open the " + what_ + " '" + path_ + "'");
}

bool RecordFile::next(std::span<const Field> fields) {
  const ReadResult r = read_record(input_, fields);
  // End of file before any field of a record ends the file; anything else counts as a record, and
  // one that read badly throws with its number.
  if (r.outcome == ReadResult::Outcome::end_of_file && r.field == 0) return false;
  ++records_;
  if (!r.ok()) throw PrepError(where() + ": " + r.describe(fields));
  return true;
}

std::string RecordFile::where() const { return name() + ", record " + std::to_string(records_); }

std::string RecordFile::name() const {
  return what_ + (path_ == "-" ? " on standard input" : " '" + path_ + "'");
}

}  // namespace surfdpa::prep
