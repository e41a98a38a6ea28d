// The free-format reader: separators, records spread over lines, quoted and cut text, the
// number forms, the less common conventions, and read errors against end of file.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <deque>
#include <vector>

#include "common/free_format.hpp"
#include "test_support.hpp"

namespace surfdpa {
namespace {

using Outcome = ReadResult::Outcome;

// A record layout: 'r' a real, 'i' an integer, a digit d a text of d characters. Every value
// starts preset (-1, -1, "?") so that values left unchanged show.
struct Record {
  // Each layout character adds a Value and a Field bound to it. 'r' and 'i' bind the real and the
  // integer. Any other character is taken as a digit giving the text width, so "rrr31" yields
  // three reals and then texts of 3 and 1 characters.
  explicit Record(const std::string& layout) {
    for (const char c : layout) {
      values.emplace_back();
      Value& v = values.back();
      v.kind = c;
      v.text = "?";
      if (c == 'r')
        fields.push_back({"r", &v.real});
      else if (c == 'i')
        fields.push_back({"i", &v.integer});
      else
        fields.push_back({"t", TextField{&v.text, static_cast<std::size_t>(c - '0')}});
    }
  }
  struct Value {
    char kind = 'r';
    double real = -1;
    std::int32_t integer = -1;
    std::string text;
  };
  // Reals print in the shortest form to_chars gives, so 3e2 shows as "300" and 1.5d-1 as "0.15".
  // Texts are bracketed so that padding blanks show, as in "[B  ]".
  std::vector<std::string> rendered() const {
    std::vector<std::string> out;
    for (const Value& v : values) {
      if (v.kind == 'r') {
        char buf[64];
        out.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, v.real).ptr);
      } else if (v.kind == 'i') {
        out.push_back(std::to_string(v.integer));
      } else {
        out.push_back("[" + v.text + "]");
      }
    }
    return out;
  }
  // emplace_back on a deque leaves existing elements in place. A vector could move them and leave
  // the fields pointing at freed memory.
  std::deque<Value> values;  // stable addresses for the fields
  std::vector<Field> fields;
};

// failed_field is checked only when outcome is not ok. A second read runs only when second is
// non-empty, and it shows where the first read left the input.
struct ReaderCase {
  const char* name;
  const char* text;
  const char* layout;
  std::vector<std::string> expected;  // values after the first read
  Outcome outcome = Outcome::ok;
  std::size_t failed_field = 0;
  std::vector<std::string> second = {};  // values after a second read, when given
};

// gtest calls this to print a parameter, so a failing case is shown by its name.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderTest, ReadsRecord) {
  const ReaderCase& c = GetParam();
  test::TempDir dir;
  TextInput input(dir.write("in.txt", c.text));
  ASSERT_TRUE(input.is_open());
  Record first(c.layout);
  // All fields of one record are read in one call. Its result gives the outcome and, on failure,
  // the index of the field concerned.
  const ReadResult result = read_record(input, first.fields);
  EXPECT_EQ(result.outcome, c.outcome);
  if (c.outcome != Outcome::ok) {
    EXPECT_EQ(result.field, c.failed_field);
  }
  // Values are compared even after a failure. Fields before the failing one must hold what was
  // read, and the others must keep their presets.
  EXPECT_EQ(first.rendered(), c.expected);
  if (!c.second.empty()) {
    Record second(c.layout);
    EXPECT_TRUE(read_record(input, second.fields).ok());
    EXPECT_EQ(second.rendered(), c.second);
  }
}

// A -1 or "[?]" in the expected values marks a field the reader left unchanged, as happens for
// nulls, for fields after a slash and for the failing field. In "rest_of_line_ignored", the items
// left on a line after the record is complete are dropped, so the second read starts at 6.
const ReaderCase reader_cases[] = {
    {"blanks", "1.0 2 3e2\n", "rrr", {"1", "2", "300"}},
    {"commas_with_blanks", "1.5d-1,2.0D+1 , -3\n", "rrr", {"0.15", "20", "-3"}},
    {"tabs", "1\t2\t\t3", "rrr", {"1", "2", "3"}},
    {"point_forms", ".5 5. -0.25 +7", "rrrr", {"0.5", "5", "-0.25", "7"}},
    {"continues_over_blank_lines",
     "1 2\n\n   \n3 junk\n4 5 6\n",
     "rrr",
     {"1", "2", "3"},
     Outcome::ok,
     0,
     {"4", "5", "6"}},
    {"rest_of_line_ignored",
     "1 2 3 4 5\n6 7 8\n",
     "rrr",
     {"1", "2", "3"},
     Outcome::ok,
     0,
     {"6", "7", "8"}},
    {"crlf_lines", "1 2 3\r\n4 5 6\r\n", "rrr", {"1", "2", "3"}, Outcome::ok, 0, {"4", "5", "6"}},
    {"protein_record",
     "12.345 -3.2 40.0 ALA A\n",
     "rrr31",
     {"12.345", "-3.2", "40", "[ALA]", "[A]"}},
    {"text_cut_and_padded", "ABCDEF B\n", "33", {"[ABC]", "[B  ]"}},
    {"quoted_texts", "'a b' \"c,d\" 'it''s'\n", "555", {"[a b  ]", "[c,d  ]", "[it's ]"}},
    {"quoted_text_over_lines", "'ab\ncd' 1\n", "4r", {"[abcd]", "1"}},
    {"unquoted_text_ends_at_slash", "dir/file 1\n", "4r", {"[dir ]", "-1"}},
    {"integers", "42 +7 -2147483648\n", "iii", {"42", "7", "-2147483648"}},
    {"repeat_count", "3*1.5 2\n", "rrrr", {"1.5", "1.5", "1.5", "2"}},
    {"repeated_nulls", "2* 7\n", "rrr", {"-1", "-1", "7"}},
    {"null_between_commas", "1,,3\n", "rrr", {"1", "-1", "3"}},
    {"null_at_record_start", ",2,3\n", "rrr", {"-1", "2", "3"}},
    {"slash_ends_list",
     "1 / 2 3\n4 5 6\n",
     "rrr",
     {"1", "-1", "-1"},
     Outcome::ok,
     0,
     {"4", "5", "6"}},
    {"comma_then_line_end_is_no_null", "1,\n2,3\n", "rrr", {"1", "2", "3"}},
    {"point_in_integer", "10.0\n", "i", {"-1"}, Outcome::read_error, 0},
    {"exponent_in_integer", "1e3\n", "i", {"-1"}, Outcome::read_error, 0},
    {"integer_overflow", "2147483648\n", "i", {"-1"}, Outcome::read_error, 0},
    {"letters_for_real", "1 2 ALA\n", "rrr", {"1", "2", "-1"}, Outcome::read_error, 2},
    {"exponent_without_digits", "1.0e\n", "r", {"-1"}, Outcome::read_error, 0},
    {"quoted_real", "'1.0'\n", "r", {"-1"}, Outcome::read_error, 0},
    {"zero_repeat_count", "0*1 2\n", "rr", {"-1", "-1"}, Outcome::read_error, 0},
    {"short_record", "1 2\n\n", "rrr", {"1", "2", "-1"}, Outcome::end_of_file, 2},
    {"empty_file", "", "r", {"-1"}, Outcome::end_of_file, 0},
    {"unterminated_quote", "'abc\n", "3", {"[?]"}, Outcome::end_of_file, 0},
};

// The lambda names each instance after its case, such as blanks or integer_overflow.
INSTANTIATE_TEST_SUITE_P(Cases, ReaderTest, ::testing::ValuesIn(reader_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Reader, EmptyListConsumesOneLineWhateverItHolds) {
  test::TempDir dir;
  TextInput input(dir.write("in.txt", "a b\n\n'unterminated\nlast line without terminator"));
  // With no fields, each read consumes exactly one line whatever it holds, even an unterminated
  // quote or a final line with no newline. Four lines give four reads, and the fifth read meets
  // end of file.
  for (int line = 0; line < 4; ++line) EXPECT_TRUE(read_record(input, {}).ok()) << line;
  EXPECT_EQ(read_record(input, {}).outcome, Outcome::end_of_file);
}

TEST(Reader, NegativeZeroKeepsItsSign) {
  test::TempDir dir;
  TextInput input(dir.write("in.txt", "-0.000\n"));
  double x = 1;
  const Field f{"x", &x};
  // A span over one Field reads a single value without building an array.
  ASSERT_TRUE(read_record(input, std::span<const Field>(&f, 1)).ok());
  EXPECT_TRUE(std::signbit(x));
  EXPECT_EQ(x, 0.0);
}

TEST(Reader, DescribesWhatWasExpectedAndFound) {
  test::TempDir dir;
  TextInput input(dir.write("in.txt", "10.0 1\n"));
  std::int32_t nmode = 0;
  double spare = 0;
  const Field fields[] = {{"nmode", &nmode}, {"spare", &spare}};
  const ReadResult r = read_record(input, fields);
  // A read error names the field by its Field name and quotes the token found.
  EXPECT_EQ(r.describe(fields), "expected an integer for nmode, found '10.0'");
  const ReadResult eof = read_record(input, fields);
  // The file holds a single line, so the next read meets end of file and names the first field it
  // still needed.
  EXPECT_EQ(eof.describe(fields), "end of file before nmode");
}

// A message quotes at most 40 characters of what it found, bytes that are not printable
// escaped, and says when a number lies beyond what its type holds.
TEST(Reader, MessagesStayOneShortLine) {
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {std::string(5000, '7') + "x 1", "expected a real for x, found '" + std::string(40, '7') +
                                           "' (5001 characters, the first 40)"},
      {std::string("a\x1b[31m\x01") + '\0' + "b 1",
       "expected a real for x, found 'a\\x1B[31m\\x01\\x00b'"},
      {"1e-400 1",
       "expected a real for x, found '1e-400', out of the range a real holds "
       "(magnitudes from 4.9e-324 to 1.8e308)"},
      {"-1d400 1",
       "expected a real for x, found '-1d400', out of the range a real holds "
       "(magnitudes from 4.9e-324 to 1.8e308)"},
      {"1 2147483648",
       "expected an integer for n, found '2147483648', out of the range an "
       "integer holds (-2147483648 to 2147483647)"},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    TextInput input(dir.write("in.txt", c.line + "\n"));
    double x = 0;
    std::int32_t n = 0;
    const Field fields[] = {{"x", &x}, {"n", &n}};
    EXPECT_EQ(read_record(input, fields).describe(fields), c.message);
  }
  double tiny = 0;
  test::TempDir dir;
  TextInput subnormal(dir.write("in.txt", "1e-310\n"));
  const Field field{"x", &tiny};
  // 1e-310 is subnormal but above 4.9e-324, so it is accepted as it is rather than reported as out
  // of range.
  EXPECT_TRUE(read_record(subnormal, std::span<const Field>(&field, 1)).ok());
  EXPECT_EQ(tiny, 1e-310);
}

TEST(Reader, MissingFileDoesNotOpen) {
  test::TempDir dir;
  EXPECT_FALSE(TextInput(dir.file("missing")).is_open());
}

TEST(Reader, DirectoryIsUnreadableAndSaysWhy) {
  test::TempDir dir;
  TextInput input(dir.path().string());
  // Whether a directory opens as a TextInput varies by platform, so the read is checked only when
  // it opens. The reason given is the system's text for reading a directory.
  if (input.is_open()) {
    const ReadResult r = read_record(input, {});
    EXPECT_EQ(r.outcome, Outcome::unreadable);
    EXPECT_EQ(r.describe({}), "the file cannot be read: Is a directory");
  }
}

}  // namespace
}  // namespace surfdpa
