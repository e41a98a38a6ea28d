# Writes a C++ source that holds a file's bytes and defines a function returning them, so that
# a program carries the file in itself instead of reading it from where it was built.
#   cmake -DINPUT=FILE -DOUTPUT=SOURCE -DHEADER=HEADER -DFUNCTION=QUALIFIED_NAME -P embed_file.cmake
# HEADER declares `std::string_view FUNCTION();`.
file(READ "${INPUT}" bytes HEX)
if(bytes STREQUAL "")
  message(FATAL_ERROR "${INPUT} is empty")
endif()
# Sixteen bytes a line, each as 0xNN.
string(REPEAT "[0-9a-f]" 32 line)
string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp" "// The bytes of ${name}, written by cmake/embed_file.cmake.
#include \"${HEADER}\"

namespace {
const unsigned char bytes[] = {
${bytes}
};
}  // namespace

std::string_view ${FUNCTION}() { return {reinterpret_cast<const char*>(bytes), sizeof bytes}; }
")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
