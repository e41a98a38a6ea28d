#pragma once
// Writing the tool's files: whole or not at all.
#include <string>

namespace surfdpa::prep {

// Writes `text` to `path` whole or not at all: into a new file beside it, which takes the
// final name only once every byte is written and closed, and is removed when a write fails
// (a full disk, a file-size limit). Standard output for "-" or no path; a path that names
// something other than a plain file (/dev/null, a pipe, a link) is written in place. Throws
// PrepError naming the file when it cannot be written.
void write_output(const std::string& text, const std::string& path);

}  // namespace surfdpa::prep
