// The free-format record reader: records of every field kind read until the input ends; each
// outcome must be a value stored, a described read error or an end of file.
#include <cstdint>
#include <string>

#include "common/free_format.hpp"
#include "fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace surfdpa;
  TextInput input(fuzz::scratch_file("records", {reinterpret_cast<const char*>(data), size}));
  double real = 0;
  std::int32_t integer = 0;
  std::string text;
  const Field record[] = {{"a text", TextField{&text, 100}},
                          {"a real", &real},
                          {"an integer", &integer},
                          {"a short text", TextField{&text, 1}}};
  for (int r = 0; r < 1000; ++r) {
    const ReadResult result = read_record(input, record);
    if (!result.ok() && result.describe(record).empty()) __builtin_trap();
    if (result.outcome == ReadResult::Outcome::end_of_file) break;
    if (text.size() > 100) __builtin_trap();
  }
  return 0;
}
