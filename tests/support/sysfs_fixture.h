// The fixture sysfs trees of tests/sensors/fixtures/sysfs (a PC with AMD's sensors, one
// with Intel's, a Raspberry Pi 5, fans whose labels give one name twice), read in place or copied into a test's folder to be
// changed. The including target defines SENSORS_FIXTURES as that folder.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

inline std::string sysfsFixture(const std::string& board) {
  return std::string(SENSORS_FIXTURES) + "/sysfs/" + board;
}

// The board's tree copied to into (links kept as links); returns into.
inline std::string copySysfsFixture(const std::string& board, const std::string& into) {
  std::filesystem::copy(sysfsFixture(board), into,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
  return into;
}

// Replaces whatever is at path (a file, a link, a FIFO) by a file holding content.
inline void rewrite(const std::string& path, const std::string& content) {
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary) << content;
}
