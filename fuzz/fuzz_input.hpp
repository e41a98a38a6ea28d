#pragma once
// The fuzz input as files: the readers under test open files by name, so each input is written
// to a scratch folder of its own process, under TMPDIR.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace surfdpa::fuzz {

// A file `name` in this process's scratch folder holding `bytes`; returns its path.
inline std::string scratch_file(const std::string& name, std::string_view bytes) {
  static const std::string folder = [] {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("surfdpa-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
  }();
  const std::string path = folder + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

// The input cut into parts at each "\n@@\n" (at most `parts`; the last takes the rest).
inline std::vector<std::string_view> parts_of(const std::uint8_t* data, std::size_t size,
                                              std::size_t parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> out;
  while (out.size() + 1 < parts) {
    const std::size_t at = rest.find("\n@@\n");
    if (at == std::string_view::npos) break;
    out.push_back(rest.substr(0, at + 1));
    rest.remove_prefix(at + 4);
  }
  out.push_back(rest);
  out.resize(parts);
  return out;
}

}  // namespace surfdpa::fuzz
