#include "common/free_format.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "common/status.hpp"

namespace surfdpa {

TextInput::TextInput(const std::string& name)
    : file_(std::fopen(name.c_str(), "r")), owned_(true) {}

TextInput::TextInput(TextInput&& other) noexcept : file_(other.file_), owned_(other.owned_) {
  other.file_ = nullptr;
}

TextInput::~TextInput() {
  if (owned_ && file_ != nullptr) std::fclose(file_);
}

TextInput::Line TextInput::next_line(std::string& line) {
  line.clear();
  if (file_ == nullptr) return Line::error;
  for (;;) {
    errno = 0;
    const int c = std::getc(file_);
    if (c == '\n') return Line::read;
    if (c == EOF) {
      if (std::ferror(file_)) {
        error_ = errno;
        return Line::error;
      }
      return line.empty() ? Line::end : Line::read;
    }
    line.push_back(static_cast<char>(c));
  }
}

std::string TextInput::error_text() const {
  const std::string what = owned_ ? "the file" : "standard input";
  return what + " cannot be read" + (error_ != 0 ? std::string(": ") + std::strerror(error_) : "");
}

namespace {

using Outcome = ReadResult::Outcome;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_quote(char c) { return c == '\'' || c == '"'; }
// An unquoted value ends at a blank, a comma, a slash or the end of its line.
bool ends_unquoted(char c) { return is_blank(c) || c == ',' || c == '/'; }

// One item of a record: a value, a null value or the slash that ends the list, with the number
// of list entries it stands for.
struct Item {
  enum class Kind { value, null, slash };
  Kind kind = Kind::value;
  std::string text;
  bool quoted = false;
  std::int64_t repeat = 1;
};

// Walks the lines of one record, value by value.
class RecordParser {
 public:
  explicit RecordParser(TextInput& input) : input_(input) {}

  // The record starts at the beginning of the next line.
  Outcome start() { return fetch_line(); }
  // Why the input failed, after an unreadable outcome.
  std::string input_error() const { return input_.error_text(); }

  Outcome next_item(Item& item) {
    item = Item{};
    if (after_value_) {
      if (const Outcome o = skip_blanks(); o != Outcome::ok) return o;
      if (peek() == '/') return slash(item);
      if (peek() == ',') ++pos_;
      after_value_ = false;
    }
    if (const Outcome o = skip_blanks(); o != Outcome::ok) return o;
    if (peek() == '/') return slash(item);
    if (peek() == ',') {  // a comma right after a separator: a null value
      ++pos_;
      item.kind = Item::Kind::null;
      return Outcome::ok;
    }
    after_value_ = true;
    bool counted = false;
    if (const Outcome o = read_repeat_count(item, counted); o != Outcome::ok) return o;
    if (counted && (at_line_end() || ends_unquoted(peek()))) {
      item.kind = Item::Kind::null;
      return Outcome::ok;
    }
    return is_quote(peek()) ? read_quoted(item) : read_unquoted(item);
  }

 private:
  Outcome fetch_line() {
    pos_ = 0;
    switch (input_.next_line(line_)) {
      case TextInput::Line::read: return Outcome::ok;
      case TextInput::Line::end: return Outcome::end_of_file;
      case TextInput::Line::error: break;
    }
    return Outcome::unreadable;
  }

  bool at_line_end() const { return pos_ >= line_.size(); }
  char peek() const { return line_[pos_]; }

  // Skips blanks and line ends until the next character that is not a blank.
  Outcome skip_blanks() {
    for (;;) {
      while (!at_line_end() && is_blank(peek())) ++pos_;
      if (!at_line_end()) return Outcome::ok;
      if (const Outcome o = fetch_line(); o != Outcome::ok) return o;
    }
  }

  static Outcome slash(Item& item) {
    item.kind = Item::Kind::slash;
    return Outcome::ok;
  }

  // "r*" in front of a value repeats it r times; "r*" alone stands for r null values.
  Outcome read_repeat_count(Item& item, bool& counted) {
    std::size_t end = pos_;
    while (end < line_.size() && is_digit(line_[end])) ++end;
    if (end == pos_ || end >= line_.size() || line_[end] != '*') return Outcome::ok;
    const auto [ptr, ec] = std::from_chars(line_.data() + pos_, line_.data() + end, item.repeat);
    if (ec != std::errc{} || item.repeat < 1) {
      item.text = line_.substr(pos_, end + 1 - pos_);
      return Outcome::read_error;
    }
    pos_ = end + 1;
    counted = true;
    return Outcome::ok;
  }

  Outcome read_unquoted(Item& item) {
    const std::size_t begin = pos_;
    while (!at_line_end() && !ends_unquoted(peek())) ++pos_;
    item.text = line_.substr(begin, pos_ - begin);
    return Outcome::ok;
  }

  // A quoted text may go on into the next line; a doubled quote stands for one.
  Outcome read_quoted(Item& item) {
    const char quote = peek();
    item.quoted = true;
    ++pos_;
    for (;;) {
      if (at_line_end()) {
        if (const Outcome o = fetch_line(); o != Outcome::ok) return o;
        continue;
      }
      const char c = line_[pos_++];
      if (c != quote) {
        item.text.push_back(c);
      } else if (!at_line_end() && peek() == quote) {
        item.text.push_back(quote);
        ++pos_;
      } else {
        break;
      }
    }
    if (!at_line_end() && !ends_unquoted(peek())) return Outcome::read_error;
    return Outcome::ok;
  }

  TextInput& input_;
  std::string line_;
  std::size_t pos_ = 0;
  bool after_value_ = false;
};

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

std::string_view strip_sign(std::string_view text, bool& negative) {
  negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return text;
}

// A number read from text, or none: malformed, or well formed but beyond what its type holds.
template <typename T>
struct Number {
  std::optional<T> value;
  bool out_of_range = false;
};

// A real: optional sign, digits with an optional decimal point (at least one digit), then an
// optional exponent E or D with optional sign and at least one digit; or Inf, Infinity, NaN.
Number<double> parse_real(std::string_view text) {
  bool negative = false;
  const std::string_view body = strip_sign(text, negative);
  const double sign = negative ? -1.0 : 1.0;
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity"))
    return {sign * std::numeric_limits<double>::infinity()};
  if (equals_ignoring_case(body, "nan")) return {std::numeric_limits<double>::quiet_NaN()};

  std::string normal;
  std::size_t i = 0;
  std::size_t digits = 0;
  for (; i < body.size() && is_digit(body[i]); ++i, ++digits) normal.push_back(body[i]);
  if (i < body.size() && body[i] == '.') normal.push_back(body[i++]);
  for (; i < body.size() && is_digit(body[i]); ++i, ++digits) normal.push_back(body[i]);
  if (digits == 0) return {};
  if (i < body.size()) {
    const char e = body[i];
    if (e != 'e' && e != 'E' && e != 'd' && e != 'D') return {};
    normal.push_back('e');
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) normal.push_back(body[i++]);
    std::size_t exponent_digits = 0;
    for (; i < body.size() && is_digit(body[i]); ++i, ++exponent_digits) normal.push_back(body[i]);
    if (exponent_digits == 0 || i != body.size()) return {};
  }
  double value = 0.0;
  const auto [ptr, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (ec == std::errc::result_out_of_range) return {std::nullopt, true};
  if (ec != std::errc{} || ptr != normal.data() + normal.size()) return {};
  return {negative ? -value : value};
}

// An integer: optional sign and digits only, within 32 bits.
Number<std::int32_t> parse_integer(std::string_view text) {
  bool negative = false;
  const std::string_view body = strip_sign(text, negative);
  if (body.empty()) return {};
  for (const char c : body)
    if (!is_digit(c)) return {};
  std::int64_t magnitude = 0;
  const auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (ec != std::errc{} || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return {std::nullopt, true};
  return {static_cast<std::int32_t>(value)};
}

// Stores a number read into its target; the result says whether there was one to store.
template <typename T>
Number<bool> store_number(T* target, const Number<T>& number) {
  if (number.value) *target = *number.value;
  return {number.value ? std::optional<bool>(true) : std::nullopt, number.out_of_range};
}

// Stores a value into its field; the result is empty when the text cannot be read as the
// field's type.
Number<bool> store(const Field& field, const Item& item) {
  struct Store {
    const Item& item;
    Number<bool> operator()(double* target) const {
      return store_number(target, item.quoted ? Number<double>{} : parse_real(item.text));
    }
    Number<bool> operator()(std::int32_t* target) const {
      return store_number(target, item.quoted ? Number<std::int32_t>{} : parse_integer(item.text));
    }
    Number<bool> operator()(const TextField& target) const {
      *target.value = fit_text(item.text, target.width);
      return {true};
    }
  };
  return std::visit(Store{item}, field.target);
}

const char* type_name(const Field& field) {
  if (std::holds_alternative<double*>(field.target)) return "a real";
  if (std::holds_alternative<std::int32_t*>(field.target)) return "an integer";
  return "a text";
}

}  // namespace

std::string quoted_text(const std::string& text) {
  constexpr std::size_t shown = 40;
  std::string out = "'";
  for (std::size_t i = 0; i < text.size() && i < shown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  out += "'";
  if (text.size() > shown) out += " (" + std::to_string(text.size()) + " characters, the first 40)";
  return out;
}

std::string ReadResult::describe(std::span<const Field> fields) const {
  const std::string name = field < fields.size() ? std::string(fields[field].name) : "the record";
  switch (outcome) {
    case Outcome::ok: return "ok";
    case Outcome::end_of_file: return "end of file before " + name;
    case Outcome::unreadable: return found;
    case Outcome::read_error: break;
  }
  if (field >= fields.size()) return "cannot read the record";
  const std::string expected = std::string("expected ") + type_name(fields[field]) + " for " + name;
  if (out_of_range)
    return expected + ", found " + quoted_text(found) + ", out of the range " +
           type_name(fields[field]) +
           (std::holds_alternative<double*>(fields[field].target)
                ? " holds (magnitudes from 4.9e-324 to 1.8e308)"
                : " holds (-2147483648 to 2147483647)");
  return expected + ", found " + quoted_text(found);
}

ReadResult read_record(TextInput& input, std::span<const Field> fields) {
  RecordParser parser(input);
  if (const Outcome o = parser.start(); o != Outcome::ok)
    return {o, 0, o == Outcome::unreadable ? parser.input_error() : std::string()};
  Item item;
  std::int64_t left = 0;  // list entries the current item still stands for
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (left == 0) {
      if (const Outcome o = parser.next_item(item); o != Outcome::ok)
        return {o, i, o == Outcome::unreadable ? parser.input_error() : item.text};
      if (item.kind == Item::Kind::slash) break;
      left = item.repeat;
    }
    --left;
    if (item.kind != Item::Kind::value) continue;
    if (const Number<bool> stored = store(fields[i], item); !stored.value)
      return {Outcome::read_error, i, item.text, stored.out_of_range};
  }
  return {};
}

}  // namespace surfdpa
