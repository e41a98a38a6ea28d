#pragma once
// The status pair shared by the scan routines: a code (0 = success, negative = failure) and a
// message of exactly 100 characters, written only together with a non-zero code.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace surfdpa {

inline constexpr std::size_t errmsg_length = 100;

struct Status {
  std::int32_t ierr = 0;
  std::string errmsg = std::string(errmsg_length, ' ');

  // Sets the code and the message, cut or blank-padded to 100 characters.
  void fail(std::int32_t code, std::string_view text);
  bool failed() const { return ierr != 0; }
};

// Cuts or blank-pads a text to its field width, as a fixed-length text variable holds it.
std::string fit_text(std::string_view text, std::size_t width);

// An input or output failure for which the program has no status code: the deck ends early or
// holds an unreadable value, a coordinate file ends inside a record, or the score file cannot
// be opened or written. It ends the run with a message on the error stream.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace surfdpa
