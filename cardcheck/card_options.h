// cardcheck's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cardcheck {

struct Options {
  std::string folder;
  bool speedOnly = false;
  bool fillOnly = false;
  bool keep = false;
  std::optional<std::uint64_t> fillLimit;
  std::optional<std::uint64_t> margin;  // none: 1% of the free space, at least 16 MiB
  std::uint64_t fileBytes = 1ull << 30;
  std::uint64_t stepBytes = 1ull << 30;
  std::uint64_t speedBytes = 1ull << 30;
  double runSeconds = 10;
  int runs = 3;
  double progressSeconds = 5;
};

// Bytes, or with K, M, G or T (powers of 1024; KiB, MiB, GiB and TiB the same): none for
// anything else, a number too large for 64 bits among it.
std::optional<std::uint64_t> parseSize(const std::string& text);

struct ReadOptions {
  std::optional<Options> options;  // none: problem says why
  std::string problem;
};
ReadOptions readOptions(int argc, const char* const* argv);

}  // namespace cardcheck
