/*
 * Puts the tool's text on standard output or into a file so that the file is either replaced whole
 * or left as it was. A plain file, or a path not there yet, is written to a hidden temporary in
 * the same directory and renamed over the target. Any other kind of path is written directly.
 */
#include "prep/output.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "prep/error.hpp"

namespace surfdpa::prep {

namespace {

// The process's file-creation mask, which mkstemp's private mode would otherwise bypass.
mode_t current_umask() {
  // umask can only be read by setting it, so it is set to 0 and put back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// Writes `text` to a device, a pipe or through a symbolic link as the user named it.
void write_in_place(const std::string& text, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (!out) throw PrepError("cannot write '" + path + "'");
}

}  // namespace

void write_output(const std::string& text, const std::string& path) {
  if (path.empty() || path == "-") {
    std::cout << text;
    return;
  }
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode))
    return write_in_place(text, path);
  const std::filesystem::path target(path);
  std::string temporary =
      (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkstemp creates the file with mode 0600; the fchmod widens that to what an ordinary create
  // gives, e.g. 0644 under umask 022.
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw PrepError("cannot write '" + path + "': " + std::strerror(errno));
  ::fchmod(fd, 0666 & ~current_umask());
  int error = 0;
  // write may store fewer bytes than asked: the loop resumes where it stopped, retries on EINTR,
  // and takes a zero return as a full disk.
  for (std::size_t done = 0; done < text.size() && !error;) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n > 0) done += static_cast<std::size_t>(n);
    else if (n == 0) error = ENOSPC;
    else if (errno != EINTR) error = errno;
  }
  if (::close(fd) != 0 && !error) error = errno;
  // The temporary lies in the target's directory, so rename replaces the target in one step:
  // readers see the old file or the new one.
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    throw PrepError("cannot write '" + path + "': " + std::strerror(error));
  }
}

}  // namespace surfdpa::prep
