#pragma once

// Shared by the fuzz targets: properties that must hold for every input, and a
// scratch folder of the process for targets that read files.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <unistd.h>

namespace pavlon::fuzz {

// A broken property stops the fuzzer, which then saves the input that broke it.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "broken property: %s\n", property);
  std::abort();
}

inline std::string_view AsText(const unsigned char* data, size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A folder of this process under the temporary folder. libFuzzer ends the
// process without running exit handlers, so scripts/fuzz.sh points TMPDIR at a
// folder of its own and removes that.
inline const std::filesystem::path& ScratchFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path made = std::filesystem::temp_directory_path() / ("pavlon-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  return folder;
}

}  // namespace pavlon::fuzz
