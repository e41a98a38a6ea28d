#pragma once
// Free-format (list-directed) reading of records from a text file or standard input.
//
// Each record read starts at the beginning of the next line and takes a fixed list of values.
// Values are separated by blanks or tabs, or by a comma with optional blanks around it; a record
// whose list is not complete at the end of a line goes on into the following lines, passing over
// lines without values; whatever follows the last value on its line is ignored. Reals may carry a
// decimal point and an E or D exponent; integers carry neither. Text may be quoted with ' or "
// (a doubled quote stands for one), and must be when it holds a blank, comma or slash; it is cut
// or blank-padded to its field. The classic less common forms are accepted too: a repeat count
// (3*1.0, or 3* for three null values), a null value (nothing between two commas) that leaves its
// variable unchanged, and a slash that ends the list early, leaving the rest unchanged.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace surfdpa {

// A line-oriented text input: a file opened by name for reading, or standard input.
class TextInput {
 public:
  enum class Line { read, end, error };

  // Opens an existing file for reading; is_open() tells whether that worked.
  explicit TextInput(const std::string& name);
  static TextInput standard_input() { return TextInput(stdin, false); }
  TextInput(TextInput&& other) noexcept;
  TextInput(const TextInput&) = delete;
  TextInput& operator=(const TextInput&) = delete;
  TextInput& operator=(TextInput&&) = delete;
  ~TextInput();

  bool is_open() const { return file_ != nullptr; }
  // Reads the next line without its terminator. A last line without terminator is a line.
  Line next_line(std::string& line);
  // After Line::error: "standard input cannot be read: Is a directory" and the like.
  std::string error_text() const;

 private:
  TextInput(std::FILE* file, bool owned) : file_(file), owned_(owned) {}
  std::FILE* file_;
  bool owned_;
  int error_ = 0;  // the system's error number of the failed read
};

// A text variable of a fixed number of characters.
struct TextField {
  std::string* value;
  std::size_t width;
};

// One value of a record's list: where it goes and, for messages, what it is called.
struct Field {
  std::string_view name;
  std::variant<double*, std::int32_t*, TextField> target;
};

struct ReadResult {
  // read_error: a value that is not of its type; unreadable: the input itself failed.
  enum class Outcome { ok, read_error, end_of_file, unreadable };
  Outcome outcome = Outcome::ok;
  std::size_t field = 0;  // on failure: index of the value that could not be read
  std::string found;      // read error: the text in the value's place; unreadable: why
  bool out_of_range = false;  // read error: a number too large or too small for its type

  bool ok() const { return outcome == Outcome::ok; }
  // "expected a real for x, found 'ALA'", "end of file before y" or "standard input cannot be
  // read: Is a directory": for error messages.
  std::string describe(std::span<const Field> fields) const;
};

// Reads one record into the fields. An empty list consumes exactly one line.
ReadResult read_record(TextInput& input, std::span<const Field> fields);

// A text found in the input or the environment, as every message of the program quotes it: in
// single quotes, at most 40 characters, bytes that are not printable as \xNN, and when it is
// longer its length after it, so that a message stays one short line whatever the text holds.
std::string quoted_text(const std::string& text);

}  // namespace surfdpa
