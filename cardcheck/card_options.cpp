/*
 * Turns the command line into Options, or into the parser's error text. Size options pass through
 * transforms that rewrite what was typed as a plain decimal count of bytes, which CLI11 then
 * converts to the number; durations are checked but left as typed.
 */
#include "card_options.h"

#include "card_lines.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <limits>
#include <utility>

namespace cardcheck {

std::optional<std::uint64_t> parseSize(const std::string& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // The largest 64-bit value, 18446744073709551615, has 20 digits. A longer run is refused even if
  // it is only leading zeros.
  if (digits == 0 || digits > 20) return std::nullopt;
  const std::string unit = text.substr(digits);
  int shift = 0;
  // Powers of 1024, matched exactly: 4K and 4KiB are both 4096, while 4k, 4KB and "4 K" are
  // refused.
  static const std::pair<const char*, int> units[] = {{"", 0},     {"K", 10},   {"KiB", 10}, {"M", 20},
                                                      {"MiB", 20}, {"G", 30},   {"GiB", 30}, {"T", 40},
                                                      {"TiB", 40}};
  bool known = false;
  for (const auto& [name, bits] : units)
    if (unit == name) known = true, shift = bits;
  if (!known) return std::nullopt;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
    // Tested before multiplying, which would wrap unnoticed. With value at 1844674407370955161 a
    // last digit 5 still fits and a 6 does not.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // The same test for the unit: with T the limit is 2^24 - 1, so 16777215T passes and 16777216T is
  // refused.
  if (shift > 0 && value > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
  return value << shift;
}

namespace {

// A size of whole blocks, at least one: the files are written and read with direct I/O.
CLI::Validator blocks() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const auto bytes = parseSize(value);
        if (!bytes) return "not a size: '" + value + "' (bytes, or with K, M, G or T)";
        // 8K is two blocks and passes; 6K leaves 2048 bytes over and is refused.
        if (*bytes == 0 || *bytes % card::kBlockBytes != 0)
          return "'" + value + "' is not a whole number of 4 KiB blocks";
        // The option's number is read from this text, so 8K arrives as 8192.
        value = std::to_string(*bytes);
        return {};
      },
      "SIZE", "blocks");
}

CLI::Validator anySize() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const auto bytes = parseSize(value);
        if (!bytes) return "not a size: '" + value + "' (bytes, or with K, M, G or T)";
        value = std::to_string(*bytes);
        return {};
      },
      "SIZE", "size");
}

CLI::Validator seconds() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        std::size_t used = 0;
        double number = 0;
        try {
          number = std::stod(value, &used);
        } catch (const std::exception&) {
          used = 0;
        }
        // stod() stops at the first character it cannot use, so "5s" gives used 1 of 2 and is
        // refused. It also accepts "inf" and "nan", which isfinite() turns away. One day, 86400,
        // is the most allowed.
        if (used == 0 || used != value.size() || !std::isfinite(number) || number <= 0 || number > 86400)
          return "not a number of seconds above 0: '" + value + "'";
        return {};
      },
      "S", "seconds");
}

}  // namespace

ReadOptions readOptions(int argc, const char* const* argv) {
  Options options;
  CLI::App app("cardcheck", "cardcheck");
  // Called without a name, this drops CLI11's built-in help option, so --help is not handled here.
  app.set_help_flag();
  std::uint64_t limit = 0, margin = 0;
  app.add_option("--folder", options.folder)->required()->check(CLI::ExistingDirectory);
  auto* speedOnly = app.add_flag("--speed-only", options.speedOnly);
  auto* fillOnly = app.add_flag("--fill-only", options.fillOnly);
  // Giving both flags is a parse error.
  speedOnly->excludes(fillOnly);
  app.add_flag("--keep", options.keep);
  auto* limitOption = app.add_option("--fill-limit", limit)->transform(blocks());
  auto* marginOption = app.add_option("--margin", margin)->transform(anySize());
  app.add_option("--file-size", options.fileBytes)->transform(blocks());
  app.add_option("--step-size", options.stepBytes)->transform(blocks());
  app.add_option("--speed-size", options.speedBytes)->transform(blocks());
  app.add_option("--run-seconds", options.runSeconds)->check(seconds());
  app.add_option("--runs", options.runs)->check(CLI::Range(1, 99));
  app.add_option("--progress-seconds", options.progressSeconds)->check(seconds());
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return {std::nullopt, error.what()};
  }
  // count() tells an option that was given from one left out, so --margin 0 counts as given.
  if (limitOption->count() > 0) options.fillLimit = limit;
  if (marginOption->count() > 0) options.margin = margin;
  return {options, {}};
}

}  // namespace cardcheck
