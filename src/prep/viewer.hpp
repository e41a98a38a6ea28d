#pragma once
#include <string_view>

namespace surfdpa::prep {

// The 3Dmol.js viewer the HTML report embeds: the library's own text, built into the program
// (cmake/embed_file.cmake), so that the program needs no file beside it.
std::string_view viewer_library();

}  // namespace surfdpa::prep
