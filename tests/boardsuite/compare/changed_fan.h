// The fixture sessions compare's tests read, and a copy of the fan session in a folder of
// its own whose summary and samples a test changes.
#pragma once

#include "compare/compare.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace boardsuite::compare_fixtures {

inline std::string fixture(const std::string& name) { return std::string(SUITE_BOARDSUITE_FIXTURES) + "/sessions/" + name; }

inline int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

inline int height(const std::string& svg) { return std::stoi(svg.substr(svg.find("height=\"") + 8)); }

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeWhole(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A copy of the fan session in a folder of its own, its summary and samples changed by the
// caller; removed with the object.
struct ChangedFan {
  std::filesystem::path folder;
  explicit ChangedFan(const std::string& name) {
    folder = std::filesystem::temp_directory_path() / ("compare-" + name + "-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::copy(fixture("fan"), folder);
  }
  ~ChangedFan() { std::filesystem::remove_all(folder); }
  void summary(const std::function<void(nlohmann::json&)>& change) const {
    nlohmann::json json = nlohmann::json::parse(readWhole(folder / "summary.json"));
    change(json);
    writeWhole(folder / "summary.json", json.dump());
  }
  // The value at the JSON pointer written as the text given, which JSON need not allow.
  void summaryText(const std::string& pointer, const std::string& text) const {
    summary([&](nlohmann::json& s) { s[nlohmann::json::json_pointer(pointer)] = 7777777.5; });
    std::string whole = readWhole(folder / "summary.json");
    whole.replace(whole.find("7777777.5"), 9, text);
    writeWhole(folder / "summary.json", whole);
  }
  // Line (counted from 1) of samples.csv replaced.
  void sampleLine(std::size_t line, const std::string& text) const {
    std::istringstream in(readWhole(folder / "samples.csv"));
    std::string out, each;
    for (std::size_t at = 1; std::getline(in, each); ++at) out += (at == line ? text : each) + "\n";
    writeWhole(folder / "samples.csv", out);
  }
  // samples.csv with the supply's columns after stage, each row's cells as given (the
  // header is line 1).
  void supplyColumns(const std::function<std::string(std::size_t line)>& cells) const {
    std::istringstream in(readWhole(folder / "samples.csv"));
    std::string out, each;
    for (std::size_t at = 1; std::getline(in, each); ++at) {
      std::size_t stage = 0;
      for (int comma = 0; comma < 7; ++comma) stage = each.find(',', stage) + 1;
      out += each.substr(0, stage) + (at == 1 ? "input_volts,power_watts,core_volts" : cells(at)) + "," +
             each.substr(stage) + "\n";
    }
    writeWhole(folder / "samples.csv", out);
  }
  std::string leftOut() const {
    const LoadedSessions loaded = loadSessions({folder.string()});
    if (loaded.leftOut.size() != 1) return "compared";
    return loaded.leftOut[0].substr(folder.string().size() + 2);
  }
};

}  // namespace boardsuite::compare_fixtures
