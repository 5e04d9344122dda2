/*
 * Builds a Request from argv, or prints why it cannot and gives an exit status instead.
 * readCommandLine sets up one parser with its subcommands; the add functions bind options straight
 * to fields of the one Request, and the validators check each value and may rewrite it in a normal
 * form (a time to its unit, a size to bytes) before it is stored. What the parser refuses goes
 * through refusal(), which puts it in the suite's own words. What depends on several options, such
 * as a mix's defaults, is settled after the parse. intervalFits is a separate test, made once a
 * session's planned length is known.
 */
#include "cli/command_line.h"

#include "card_lines.h"
#include "help_words.h"
#include "judge/kernel_lines.h"
#include "judge/verdict.h"
#include "programs/result_text.h"
#include "session/live_outputs.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace boardsuite {

namespace {

constexpr const char* kDescription =
    "Whole-board runs in one command: the suite's stress programs on every core, the monitor\n"
    "Thermwatch and a throttling sampler beside them, a status line while it runs, and one verdict\n"
    "at the end (PASS, PASS-THROTTLED, FAIL or INTERRUPTED), with summary.json, samples.csv and\n"
    "report.svg in the results folder. Times take a unit: 90s, 5m, 1h (a bare number is in the\n"
    "option's own unit).";

// Help text with the numbers written out: the code returns named statuses (kSound and kNotMade
// here), so a change to a status's value or meaning has to be made in this text by hand.
constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0    PASS or PASS-THROTTLED\n"
    "  1    FAIL: a program reported an error, a --fail-on flag was seen or could not be read, the input fell below\n"
    "       --min-input-volts or could not be read, --max-temp was reached, or the card did not read back whole\n"
    "  2    the run could not be made (a bad option, a card folder on RAM, a program that could not start or run\n"
    "       to its end)\n"
    "  3    PASS or PASS-THROTTLED, but a report file could not be written (FAIL and INTERRUPTED keep theirs)\n"
    "  4    the processor lacks what this build needs (armhf: NEON and VFPv4)\n"
    "  130  INTERRUPTED by Ctrl-C or SIGTERM: the files are partial";

// Each copy has its own log number, and the programs know 1 to 99.
constexpr int kMostCopies = 99;

// Options and their values in --help as words: no type notation, the default said in the
// description.
class PlainFormatter : public CLI::Formatter {
 public:
  // Replaces the parser's own notes after an option's name (type, default, what it excludes) with
  // the type name alone. A flag has an expected maximum of 0 values and so shows nothing after its
  // name.
  std::string make_option_opts(const CLI::Option* option) const override {
    const std::string type = option->get_type_name();
    return type.empty() || option->get_expected_max() == 0 ? std::string() : " " + type;
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    // This text is empty for an option that set neither capture_default_str nor default_str; such
    // an option names its default, if it has one to name, in the description itself.
    const std::string shown = option->get_default_str();
    std::string text = option->get_description();
    if (!shown.empty() && option->get_expected_max() != 0) text += " (default " + shown + ")";
    return text;
  }
};

// Digits only: the reader of the numbers would take 0x2 as hexadecimal and 010 as octal.
// The number, leading zeros dropped (any number of them), or none.
std::optional<long long> decimal(const std::string& value) {
  // Signs, blanks, points and the empty string are all refused here, so the conversion at the end
  // gets nothing but digits.
  if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  // For a value of zeros alone find_first_not_of gives npos, and the minimum keeps the last digit:
  // "007" becomes "7", "000" becomes "0".
  const std::string digits = value.substr(std::min(value.find_first_not_of('0'), value.size() - 1));
  // Twelve digits fit a long long with room to spare: stoll cannot throw, and duration() can
  // multiply by 3600 (999999999999 h is about 3.6e15 s) without overflow. The length is taken
  // after the leading zeros are gone.
  if (digits.size() > 12) return std::nullopt;
  return std::stoll(digits);
}

// A whole number from least to most, in words where it is not.
CLI::Validator whole(long long least, long long most, const std::string& unit = "") {
  // The empty second argument is the validator's description, which the parser would otherwise
  // append to the option's type name in --help and wherever get_type_name() is used. The last
  // argument is just the validator's name. The other validators here follow the same pattern.
  return CLI::Validator(
      [=](std::string& value) {
        const auto number = decimal(value);
        if (!number) return "'" + value + "' is not a whole number" + (unit.empty() ? "" : " of " + unit);
        if (*number < least || *number > most)
          return "'" + value + "' is not in " + std::to_string(least) + " to " + std::to_string(most) +
                 (unit.empty() ? "" : " " + unit);
        // The plain form goes back into value, so with transform() the parser's own number reader
        // sees "10" for "010" and has no prefix to interpret.
        value = std::to_string(*number);
        return std::string();
      },
      "", "whole number");
}

// A time: a whole number with s, m or h, or bare in the option's own unit (seconds per
// unit, and its name). It becomes the whole number of the option's units, from least to most.
CLI::Validator duration(int unitSeconds, const std::string& unit, long long least, long long most) {
  // Works in seconds and then divides by the option's unit. For an option in minutes, "2h" is 2 *
  // 3600 = 7200 s and is stored as "120"; a bare "5" is 5 * 60 = 300 s and is stored as "5".
  return CLI::Validator(
      [=](std::string& value) {
        std::string digits = value;
        long long scale = unitSeconds;
        // A unit letter alone, such as "m", leaves no digits and is refused by decimal() below.
        // Capital letters are no units.
        if (!digits.empty() && std::string("smh").find(digits.back()) != std::string::npos) {
          scale = digits.back() == 's' ? 1 : digits.back() == 'm' ? 60 : 3600;
          digits.pop_back();
        }
        const auto number = decimal(digits);
        if (!number) return "'" + value + "' is not a duration";
        const long long seconds = *number * scale;
        // A remainder is refused rather than rounded: "90s" for an option in minutes leaves 30 and
        // is turned down, "120s" gives 2.
        if (seconds % unitSeconds != 0) return "'" + value + "' is not a whole number of " + unit;
        const long long units = seconds / unitSeconds;
        // The limits are in the option's units, not in seconds, and are tested after the
        // conversion; "1h" is therefore 60 against a limit in minutes.
        if (units < least || units > most)
          return "'" + value + "' is not in " + std::to_string(least) + " to " + std::to_string(most) + " " + unit;
        value = std::to_string(units);
        return std::string();
      },
      "", "duration");
}

CLI::Validator inMinutes(long long most = 10000) { return duration(60, "minutes", 1, most); }
CLI::Validator inSeconds(long long least, long long most) { return duration(1, "seconds", least, most); }

// One of the names, in words where it is not.
CLI::Validator oneOf(std::vector<std::string> names) {
  // The list is captured by value because the validator is called during the parse, long after the
  // caller's list has gone.
  return CLI::Validator(
      [=](std::string& value) {
        for (const std::string& name : names)
          if (value == name) return std::string();
        std::string listed;
        for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
        return "'" + value + "' is not one of " + listed;
      },
      "", "one of");
}

// all, or a plain decimal number of copies from least.
CLI::Validator copiesValue(int least = 1) {
  // Leaves "all" as it is, for the option's callback to turn into kAllCores, and rewrites a number
  // without its leading zeros. The least is 1 unless the option can leave a program out, as mix's
  // --burnin does with 0.
  return CLI::Validator(
      [least](std::string& value) {
        if (value == "all") return std::string();
        const auto number = decimal(value);
        if (!number) return "'" + value + "' is neither all nor a plain decimal number";
        if (*number < least || *number > kMostCopies)
          return "'" + value + "' is not in " + std::to_string(least) + " to " + std::to_string(kMostCopies);
        value = std::to_string(*number);
        return std::string();
      },
      "", "copies");
}

// Checked before anything is made, not found out at the first write.
CLI::Validator outputPath(bool fifo) {
  // Takes the value as const and so rewrites nothing. The fifo argument is handed on to
  // outputPathProblem: false for --prometheus, true for --samples-jsonl. An empty answer from it
  // means the path is accepted.
  return CLI::Validator([=](const std::string& value) { return outputPathProblem(value, fifo); }, "", "path");
}

// failOnBits' kernel classes lie above the firmware's flags, the card's class above them.
constexpr unsigned kKernelShift = 8;
// One word of bits carries three groups through failOnBits: bits 0 to 7 the firmware's flags, 8 to
// 23 the kernel classes, 24 the card's class. A new flag must stay within its group's range, as
// the --fail-on callback takes the groups apart by these positions.
constexpr unsigned kFailOnCardClassBit = 1u << 24;

// One word of the --fail-on list and the bits it stands for. A word may set several bits, as "any"
// and "kernel" do.
struct FlagName {
  const char* name;
  unsigned bits;
};
// "any" covers the four throttling flags and neither the kernel classes nor the card's class. A
// name added here also has to be added to the help text and the refusal of --fail-on, which spell
// the names out.
constexpr FlagName kFailOnNames[] = {{"under-voltage", kFailOnUnderVoltage},
                                     {"capped", kFailOnCapped},
                                     {"throttled", kFailOnThrottled},
                                     {"soft-limit", kFailOnSoftLimit},
                                     {"any", kFailOnUnderVoltage | kFailOnCapped | kFailOnThrottled | kFailOnSoftLimit},
                                     {"kernel", kFailOnAllKernel << kKernelShift},
                                     {"kernel-supply", kernelClassBit(kernel_log::Class::supply) << kKernelShift},
                                     {"kernel-storage", kernelClassBit(kernel_log::Class::storage) << kKernelShift},
                                     {"kernel-memory", kernelClassBit(kernel_log::Class::memory) << kKernelShift},
                                     {"kernel-processor", kernelClassBit(kernel_log::Class::processor) << kKernelShift},
                                     {"kernel-copies", kernelClassBit(kernel_log::Class::copies) << kKernelShift},
                                     {"kernel-other", kernelClassBit(kernel_log::Class::other) << kKernelShift},
                                     {"card-class", kFailOnCardClassBit}};

// Reads a comma-separated list by joining the bits of its words, so a word given twice changes
// nothing. An unknown word makes the whole list invalid. "none" counts when it stands alone: in
// "none,capped" it is looked up as a word, is not in the table, and the list is refused.
std::optional<unsigned> failOnBits(const std::string& list) {
  // No flag fails: mix's own under-voltage turned off.
  if (list == "none") return 0u;
  unsigned bits = 0;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    // An empty word, from an empty list, a doubled comma or a comma at the end, matches no name
    // and is refused like an unknown one.
    const std::string word = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const auto known = std::find_if(std::begin(kFailOnNames), std::end(kFailOnNames),
                                    [&](const FlagName& flag) { return word == flag.name; });
    if (known == std::end(kFailOnNames)) return std::nullopt;
    bits |= known->bits;
    // The last word is the one with no comma after it; its bits are already in, so this is the
    // normal way out of the loop.
    if (comma == std::string::npos) return bits;
    from = comma + 1;
  }
}

// A plain decimal number with a fraction of at most three digits, from least to most.
// Zeros that end the fraction are dropped as leading zeros are (4.8000 is 4.8).
std::optional<double> decimalIn(const std::string& value, double least, double most) {
  const std::size_t point = value.find('.');
  // Without a point, npos makes this the whole value, and the fraction below becomes "0". ".5" and
  // "4." each leave one side empty, which decimal() refuses; "1.2.3" leaves a point in the
  // fraction and is refused too.
  const std::string whole = value.substr(0, point);
  std::string fraction = point == std::string::npos ? "0" : value.substr(point + 1);
  // Keeps at least one digit: "8000" is cut after its 8, while for "000" find_last_not_of gives
  // npos, which plus 1 wraps to 0, and the maximum with 1 leaves "0".
  if (fraction.size() > 1) fraction.erase(std::max<std::size_t>(1, fraction.find_last_not_of('0') + 1));
  if (!decimal(whole) || !decimal(fraction) || fraction.size() > 3) return std::nullopt;
  // Both sides are known to be digits by now, so stod meets no exponent, sign or hexadecimal
  // prefix. It reads the value as given; the trimmed parts served for the checks.
  const double number = std::stod(value);
  return number >= least && number <= most ? std::optional<double>(number) : std::nullopt;
}

// Degrees C, 1 to 150.
std::optional<double> celsius(const std::string& value) { return decimalIn(value, 1, 150); }

// Volts at the 5 V input, within what a 5 V board's supply can give at all.
std::optional<double> inputVolts(const std::string& value) {
  // The refusal of --min-input-volts writes these limits out as 3.0 and 6.0, so a change to either
  // constant has to be made in those words as well.
  return decimalIn(value, kLeastInputVolts, kMostInputVolts);
}

// byDefault is text for --help and sets nothing: without the option, copies keeps the value it
// came with, so the two must say the same. The field is held by reference and must outlive the
// parse.
void addCopies(CLI::App* command, int& copies, const char* byDefault = "all") {
  command
      ->add_option_function<std::string>(
          "--copies",
          [&copies](const std::string& value) {
            // The validator runs before this callback, so the value is "all" or a number from 1 to
            // kMostCopies, and stoi cannot fail.
            copies = value == "all" ? kAllCores : std::stoi(value);
          },
          "Copies side by side, each with its own log number: a number, or all for one per processor this process may run on")
      ->type_name("N|all")
      ->default_str(byDefault)
      ->transform(copiesValue());
}

// The options that every load command takes, bound to the Request itself rather than to one
// program's settings. compare does not call this and has an --out of its own, which fills the same
// field.
void addCommon(CLI::App* command, Request& request) {
  command->add_option("--interval", request.interval, "Seconds between the monitor's and the throttling sampler's samples")
      ->type_name("DURATION")
      ->capture_default_str()
      ->transform(inSeconds(1, 3600));
  command->add_option("--idle", request.idleSeconds, "Seconds of rest measured before the load (the monitor and the sampler alone)")
      ->type_name("DURATION")
      ->transform(inSeconds(0, 86400));
  command->add_option("--cooldown", request.cooldownSeconds, "Seconds measured after the load, to see the board cool down")
      ->type_name("DURATION")
      ->transform(inSeconds(0, 86400));
  command->add_option("--max-temp", request.maxTemp, "Stop the load at the first sample at or above C degrees: the verdict is FAIL")
      ->type_name("C")
      ->transform(CLI::Validator(
          [](std::string& value) {
            // Checks the text and leaves it unchanged; the parser then converts it to the field's
            // type. The same holds for the volts below.
            return celsius(value) ? std::string() : "'" + value + "' is not a temperature from 1 to 150 degrees C";
          },
          "", "celsius"));
  command->add_option("--min-input-volts", request.minInputVolts,
                      "FAIL when the 5 V input reads below V during the load (the load goes on)")
      ->type_name("V")
      ->transform(CLI::Validator(
          [](std::string& value) {
            return inputVolts(value) ? std::string() : "'" + value + "' is not a voltage from 3.0 to 6.0 V";
          },
          "", "volts"));
  command->add_option_function<std::string>(
         "--fail-on",
         [&request](const std::string& value) {
           // The validator has already turned down a list that cannot be read, so value_or just
           // unwraps the bits and its 0 does not come into play.
           const unsigned bits = failOnBits(value).value_or(0);
           // Splits the bits into their three fields. For "capped,kernel-supply,card-class" failOn
           // gets the kFailOnCapped bit alone, failOnKernel gets the supply class's bit moved back
           // down by 8, and failOnCardClass becomes true. Bit 24 is cleared before the shift, or
           // it would turn up as bit 16 of failOnKernel.
           request.failOn = bits & ((1u << kKernelShift) - 1);
           request.failOnKernel = (bits & ~kFailOnCardClassBit) >> kKernelShift;
           request.failOnCardClass = (bits & kFailOnCardClassBit) != 0;
         },
         "Throttling flags that make the verdict FAIL: under-voltage, capped, throttled, soft-limit or any; the "
         "kernel's log: kernel (every class) or kernel-supply, kernel-storage, kernel-memory, kernel-processor, "
         "kernel-copies, kernel-other; a card below A1: card-class; comma-separated; none for no flag (mix fails on "
         "under-voltage unless given)")
      ->type_name("LIST")
      ->transform(CLI::Validator(
          [](std::string& value) {
            return failOnBits(value) ? std::string()
                                     : "'" + value +
                                           "' is not a list of under-voltage, capped, throttled, soft-limit, any, "
                                           "kernel, kernel-<class>, card-class, or none";
          },
          "", "flags"));
  command->add_option("--status-every", request.statusEvery, "Seconds between status lines where the console is no terminal")
      ->type_name("DURATION")
      ->capture_default_str()
      ->transform(inSeconds(1, 86400));
  command->add_flag("--quiet", request.quiet, "Nothing on the console but the verdict");
  command->add_option("--out", request.out, "Results folder (made when missing): the programs' files and the reports")
      ->type_name("DIR")
      ->capture_default_str();
  command->add_option("--label", request.label, "The session's name in summary.json and in comparisons (default the results folder's name)")
      ->type_name("NAME")
      ->check(CLI::Validator(
          [](std::string& value) {
            // Every output holds it as text: bytes that are no UTF-8 are refused, not guessed at.
            return isValidUtf8(value) ? std::string() : "'" + validUtf8(value) + "' is not UTF-8 text";
          },
          "", "text"));
  // Checked with fifo false, unlike --samples-jsonl below: this file is rewritten again and again,
  // where the samples go out as a stream of lines.
  command->add_option("--prometheus", request.prometheus,
                      "Metrics for the node exporter's textfile collector, rewritten at every --status-every and at the end")
      ->type_name("FILE")
      ->check(outputPath(false));
  command->add_option("--samples-jsonl", request.samplesJsonl,
                      "Each sample as a JSON line as it is taken; - for standard output (the console then on standard error)")
      ->type_name("FILE")
      ->check(outputPath(true));
  // Starts each program under an emulator named by its path (a cross build's tests): not for users.
  command->add_option("--launcher", request.launcher)->group("")->delimiter(' ');
  // The seconds each question to the firmware tool is given: a test's scripted tool on a
  // loaded machine may take longer than a board's tool ever does. Not for users.
  command->add_option("--tool-time-limit", request.toolTimeLimit)
      ->group("")
      ->check(CLI::Validator(
          [](std::string& value) {
            // Digits only, as every number: strtod would take 1e3 and 0x10 too.
            return decimalIn(value, 0.1, 3600) ? std::string()
                                               : "--tool-time-limit: '" + value + "' is not 0.1 to 3600 seconds";
          },
          "", "seconds"));
}

// Options without capture_default_str, here --section and --kwords, carry their default in the
// description: --section has no single one, as it depends on the program chosen.
void addBurnin(CLI::App* command, BurninSettings& settings) {
  command->add_option("--minutes", settings.minutes, "Minutes of burn-in, four passes of about 15 seconds a minute")
      ->type_name("DURATION")
      ->capture_default_str()
      ->transform(inMinutes());
  command->add_option("--program", settings.program, "The burn-in to run")
      ->type_name("emberfloat1|emberfloat2")
      ->capture_default_str()
      ->check(oneOf({"emberfloat1", "emberfloat2"}));
  command->add_option("--section", settings.section, "Kernel section: 1 (2 operations per word), 2 (8) or 3 (32); "
                                                       "default the program's own (emberfloat1 3, emberfloat2 2)")
      ->type_name("S")
      ->transform(whole(1, 3));
  command->add_option("--kwords", settings.kwords, "Data size in thousands of 4-byte words (default 3.2)")
      ->type_name("K")
      ->transform(whole(1, 500000));
}

void addMemory(CLI::App* command, MemorySettings& settings) {
  // The upper limit is 4 * 1024 * 1024 KBytes, which is 4 GiB for each copy, not for all copies
  // together.
  command->add_option("--kbytes", settings.kbytes, "Data area of each copy in KBytes: sized to a cache level or to RAM")
      ->type_name("K")
      ->capture_default_str()
      ->transform(whole(1, 4 * 1024 * 1024));
  command->add_option("--seconds", settings.seconds, "Seconds per test; each copy runs twelve tests")
      ->type_name("DURATION")
      ->capture_default_str()
      ->transform(inSeconds(1, 100000));
}

// livloops takes at most 60 seconds per kernel.
void addLoopSeconds(CLI::App* command, int& seconds, const std::string& name) {
  // The name is a parameter because "all" has already given --seconds to the memory tests and
  // calls this one --loop-seconds. The time adds up over 24 kernels in 3 parts: 5 s per kernel is
  // 72 * 5 = 360 s, and the limit of 60 s is 72 minutes.
  command->add_option(name, seconds, "Seconds per Livermore kernel; each copy runs 24 kernels in each of three parts")
      ->type_name("DURATION")
      ->capture_default_str()
      ->transform(inSeconds(1, 60));
}

// A folder that is there, named in one word: storestress reads its folder as one.
CLI::Validator existingFolder() {
  return CLI::Validator(
      [](std::string& value) {
        // The form of status() that takes an error code does not throw, so a folder that cannot be
        // looked at gives a refusal and not an exception.
        std::error_code error;
        const auto kind = std::filesystem::status(value, error).type();
        // Comes before the test of error, because status() may set error for a missing path as
        // well, and the plain words are wanted for that case.
        if (kind == std::filesystem::file_type::not_found) return "'" + value + "' does not exist";
        if (error) return "'" + value + "': " + error.message();
        if (kind != std::filesystem::file_type::directory) return "'" + value + "' is not a folder";
        if (value.find_first_of(" \t\n") != std::string::npos)
          return "'" + value + "': the folder's name may hold no blanks";
        return std::string();
      },
      "", "folder");
}

// Patterns and repeats multiply into the disk space needed: 164 patterns * 16 repeats * 64 KB is
// 164 MB a file, and with four files 656 MB for each copy.
void addStorage(CLI::App* command, StorageSettings& settings) {
  command->add_option("--folder", settings.folder, "Folder for the four data files of each copy (default the results folder)")
      ->type_name("DIR")
      ->check(existingFolder());
  command->add_option("--patterns", settings.patterns, "Patterns used, 64 KB blocks per repeat (default 164); "
                                                        "without --minutes it also scales the reading time")
      ->type_name("P")
      ->transform(whole(1, 164));
  command->add_option("--repeats", settings.repeats, "Times the patterns are written into each file (default 16): "
                                                      "each file is patterns x repeats x 64 KB")
      ->type_name("R")
      ->transform(whole(1, 1000000));
  command->add_option("--minutes", settings.minutes, "Minimum minutes of the main reading phase (default 2)")
      ->type_name("DURATION")
      ->transform(inMinutes());
  command->add_option("--block-seconds", settings.blockSeconds, "Seconds each block is read in the repeat read (default 1)")
      ->type_name("DURATION")
      ->transform(inSeconds(1, 3600));
  command->add_flag("--cached", settings.cached, "Through the page cache instead of direct I/O");
}

// A size: bytes, or with K, M, G or T (powers of 1024; KiB, MiB, GiB, TiB too), from least bytes.
std::optional<unsigned long long> sizeBytes(const std::string& value) {
  // Matching is by exact letter case, so "4k" is refused. The order of the entries does not matter
  // for the result: a value ending in "KiB" does not end in "K".
  static const struct {
    const char* suffix;
    int shift;
  } kUnits[] = {{"KiB", 10}, {"MiB", 20}, {"GiB", 30}, {"TiB", 40}, {"K", 10}, {"M", 20}, {"G", 30}, {"T", 40}};
  std::string digits = value;
  int shift = 0;
  for (const auto& unit : kUnits) {
    const std::string suffix = unit.suffix;
    // The suffix must leave at least one character before it, so "M" alone stays as it is and
    // fails in decimal(). One suffix is taken off at most: "4MM" leaves "4M", which is refused.
    if (digits.size() > suffix.size() && digits.compare(digits.size() - suffix.size(), suffix.size(), suffix) == 0) {
      digits.resize(digits.size() - suffix.size());
      shift = unit.shift;
      break;
    }
  }
  // A size in bare bytes is held to twelve digits by decimal(), so anything from 1000000000000
  // bytes up has to be written with a suffix.
  const auto number = decimal(digits);
  // A petabyte or more is no card.
  if (!number || *number > (1LL << 50 >> shift)) return std::nullopt;
  // The test above moves the limit down instead of the number up, so it cannot overflow itself:
  // for T the limit is 2^50 >> 40 = 1024. What passes is at most 2^50 after this shift; "64M"
  // becomes 64 << 20 = 67108864.
  return static_cast<unsigned long long>(*number) << shift;
}

// Rewrites the size as a plain count of bytes, so the field and whatever is passed on from it need
// no knowledge of suffixes. The least is compared after the suffix is applied.
CLI::Validator sizeValue(unsigned long long least) {
  return CLI::Validator(
      [least](std::string& value) {
        const auto bytes = sizeBytes(value);
        if (!bytes) return "'" + value + "' is not a size: bytes, or a whole number with K, M, G or T";
        if (*bytes < least) return "'" + value + "' is less than " + std::to_string(least) + " bytes";
        value = std::to_string(*bytes);
        return std::string();
      },
      "", "size");
}

void addCard(CLI::App* command, CardSettings& settings) {
  // No existingFolder() check on this one, unlike storage's --folder: a missing folder is not
  // refused during the parse.
  command->add_option("--folder", settings.folder, "Folder on the card to check (default the results folder); "
                                                   "the check writes only in a sub-folder of its own there")
      ->type_name("DIR");
  // Kept as a pointer because --fill-only and --fill-limit both exclude it. The parser records an
  // exclusion on both options, so the order on the command line makes no difference.
  CLI::Option* speedOnly =
      command->add_flag("--speed-only", settings.speedOnly, "The class speeds alone, no fill");
  command->add_flag("--fill-only", settings.fillOnly, "The fill and its read-back alone, no class speeds")
      ->excludes(speedOnly);
  command->add_option("--fill-limit", settings.fillLimit,
                      "Fill at most SIZE (bytes, or K, M, G, T) rather than the free space less a margin")
      ->type_name("SIZE")
      ->transform(sizeValue(card::kBlockBytes))
      ->excludes(speedOnly);
  command->add_flag("--keep", settings.keep, "Keep the fill's files at the end");
  // The tests' knobs for small cards and short runs, passed to cardcheck as they are.
  // A hidden option's refusal names it itself.
  const auto named = [](const std::string& name, CLI::Validator check) {
    // Passes value on by reference, so a size or time rewritten by the inner check still reaches
    // the field. The parser leaves the name of a hidden option out of its errors, which then begin
    // with ": "; the name is put in here, and refusal() takes that beginning off.
    return CLI::Validator(
        [name, check](std::string& value) {
          const std::string said = check(value);
          return said.empty() ? said : name + ": " + said;
        },
        "", "value");
  };
  // The pairs hold pointers to the fields, and as a braced list needs one type throughout, the
  // four fields have to share a type. Each size must be at least one block.
  for (const auto& [name, bytes] : {std::pair{"--file-size", &settings.fileSize}, std::pair{"--step-size", &settings.stepSize},
                                    std::pair{"--margin", &settings.margin}, std::pair{"--speed-size", &settings.speedSize}})
    command->add_option(name, *bytes)->group("")->transform(named(name, sizeValue(card::kBlockBytes)));
  command->add_option("--runs", settings.runs)->group("")->transform(named("--runs", whole(1, 99)));
  command->add_option("--run-seconds", settings.runSeconds)->group("")->transform(named("--run-seconds", inSeconds(1, 3600)));
  command->add_option("--progress-seconds", settings.progressSeconds)
      ->group("")
      ->transform(named("--progress-seconds", inSeconds(1, 3600)));
}

// For graphics and all. mix declares a flag of the same name itself, because there Vistamark also
// goes off screen without it when no display is set.
void addOffScreen(CLI::App* command, GraphicsSettings& settings) {
  command->add_flag("--off-screen", settings.offScreen,
                    "Vistamark draws into a buffer of its window's size: no screen or X display needed "
                    "(Mesa's surfaceless platform)");
}

// The board's display layer holds no side of 32768 pixels or more.
void addWindow(CLI::App* command, GraphicsSettings& settings) {
  command->add_option("--width", settings.width, "Window width in pixels (default 1280)")
      ->type_name("W")
      ->transform(whole(1, 32767));
  command->add_option("--height", settings.height, "Window height in pixels (default 720)")
      ->type_name("H")
      ->transform(whole(1, 32767));
}

void addGraphics(CLI::App* command, GraphicsSettings& settings) {
  // Kept for the exclusion below. The parser tests whether an option was given, not whether it has
  // a value, so the default minutes do not stand in the way of --benchmark.
  CLI::Option* minutes =
      command->add_option("--minutes", settings.minutes, "Minutes of the reliability run: 15 tests on the heaviest scene")
          ->type_name("DURATION")
          ->capture_default_str()
      ->transform(inMinutes());
  command->add_flag("--benchmark", settings.benchmark,
                    "The benchmark instead: 16 tests of 10 seconds, four scenes in four drawing modes")
      ->excludes(minutes);
  addWindow(command, settings);
  addOffScreen(command, settings);
}

void addMix(CLI::App* command, Request& request) {
  MixSettings& mix = request.mix;
  command->add_option("--minutes", mix.minutes, "Minutes of the load: every program's settings are chosen to last it")
      ->type_name("DURATION")
      ->capture_default_str()
      ->transform(inMinutes());
  command
      ->add_option_function<std::string>(
          "--burnin",
          [&mix](const std::string& value) {
            // Comparing with "0" as text is enough because copiesValue(0) has already turned "00"
            // into "0". Zero copies is stored as kLeftOut, so code that reads mix.burnin must test
            // for that name and for kAllCores before using it as a count.
            mix.burnin = value == "all" ? kAllCores : value == "0" ? kLeftOut : std::stoi(value);
          },
          "Burn-in copies (emberfloat2): a number, all for one per processor this process may run on, or 0 for none")
      ->type_name("N|all")
      ->default_str("all")
      ->transform(copiesValue(0));
  command->add_option("--memory", mix.memory, "Copies of intstress in main memory (64 MBytes each), 0 for none")
      ->type_name("N")
      ->capture_default_str()
      ->transform(whole(0, kMostCopies));
  command->add_option("--storage", mix.storage, "Copies of storestress on the results folder's device, 0 for none")
      ->type_name("N")
      ->capture_default_str()
      ->transform(whole(0, kMostCopies));
  // Vistamark writes one results file, whoever runs it.
  command->add_option("--graphics", mix.graphics, "Copies of Vistamark, 0 or 1")
      ->type_name("N")
      ->capture_default_str()
      ->transform(whole(0, 1));
  // Window size and off-screen go into request.graphics, the settings the graphics command fills;
  // MixSettings holds just the number of Vistamark copies.
  addWindow(command, request.graphics);
  command->add_flag("--off-screen", request.graphics.offScreen,
                    "Vistamark draws into a buffer of its window's size, as it does anyway where no display "
                    "(DISPLAY, WAYLAND_DISPLAY, EGL_PLATFORM) is set");
}

// The subcommand named, or the front-end itself.
const CLI::App& commandOf(const CLI::App& app, const std::string& name) {
  // With a filter argument, even an empty one, get_subcommands lists the subcommands whether they
  // were parsed or not. That is needed here, since the call comes after a parse that failed.
  for (const CLI::App* command : app.get_subcommands({}))
    if (command->get_name() == name) return *command;
  return app;
}

// The option as the command line named it: up to its '=', if any.
std::string optionWord(const std::string& word) { return word.substr(0, word.find('=')); }

// The option parser's refusals in the front-end's words, none of the parser's own: which
// option or word, and what is wanted instead. Our validators' words are already ours.
std::string refusal(const CLI::ParseError& error, const CLI::App& command, int argc, const char* const* argv) {
  // Takes the command whose options were being read, so that messages name it and lookups find its
  // options. The parser's text is used in two places, for a validator's words and for an option
  // given twice; elsewhere the message is built from the kind of error and from argv.
  const std::string name = command.get_name();
  const std::string said = error.what();
  // A shown option's message has its name in front, as in "--interval: '0' is not in 1 to 3600
  // seconds", and goes out unchanged. One that begins with ": " loses those two characters.
  if (dynamic_cast<const CLI::ValidationError*>(&error) != nullptr)
    return said.rfind(": ", 0) == 0 ? said.substr(2) : said;  // a hidden option's name is its own words'
  // compare's folders are the one word a command cannot do without.
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)
    return name == "compare" ? "compare needs the results folders of the sessions to compare: boardsuite compare DIR..."
                             : name + " needs more words than were given";
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
    // The parser asks for a value only when the words ran out: the last word is its option.
    const std::string last = argc > 1 ? optionWord(argv[argc - 1]) : std::string();
    // Depends on the parser's wording: "--interval: At Most 1 required but received 2" becomes
    // "--interval is given more than once: give it once". Should a new parser version word it
    // otherwise, the case falls to the lines below, where a last word that is no option gets the
    // general refusal.
    if (said.find(" required but received ") != std::string::npos && said.find("At Most") != std::string::npos)
      return said.substr(0, said.find(':')).append(" is given more than once: give it once");
    const CLI::Option* option = command.get_option_no_throw(last);
    if (option == nullptr) return name + "'s options cannot be read as given";
    // A hidden option was given no type name of the suite's own, so the message stops short of
    // showing one.
    if (option->get_group().empty()) return last + " is given no value";
    return last + " is given no value: give " + last + " " + option->get_type_name();
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // A word after -- may be left to the front-end itself.
    std::vector<std::string> extra = command.remaining();
    // Asked in this order so that the command's own leftover words are named before the
    // front-end's.
    if (extra.empty() && command.get_parent() != nullptr) extra = command.get_parent()->remaining();
    if (extra.empty()) return name + "'s options cannot be read as given";
    const std::string word = extra.front();
    // "--foo=3" is reported as "--foo". The length is tested first because a leftover word may be
    // an empty argument.
    if (!word.empty() && word[0] == '-') return name + " has no option " + optionWord(word);
    // The front-end itself has no parent, and its subcommands are the candidates for a second
    // command: "boardsuite burnin memory" gets "burnin takes no command 'memory'".
    const CLI::App* parent = command.get_parent();
    if (parent != nullptr)
      for (const CLI::App* other : parent->get_subcommands({}))
        if (other->get_name() == word) return name + " takes no command '" + word + "': one command at a time";
    // The parser takes a command's words either all before -- or all after it.
    if (!command.get_options([](const CLI::Option* option) { return option->get_positional(); }).empty())
      return name + " cannot take '" + word + "' after --: give all its folders after --, or none";
    return name + " takes no word '" + word + "' but its options";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    // The error is not asked which options clash, so the first given pair is looked up. As
    // exclusions are held on both sides, the option declared first is named first: --fill-only
    // --speed-only is reported as "--speed-only and --fill-only".
    for (const CLI::Option* option : command.get_options())
      for (const CLI::Option* other : option->get_excludes())
        if (option->count() > 0 && other->count() > 0)
          return option->get_name() + " and " + other->get_name() + " are not given together: give one of them";
  }
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr) {
    // A flag given a value it does not read, as --cached=maybe.
    for (int i = argc - 1; i > 1; --i) {
      // The search runs from the last word back and stops before the command's name at argv[1]. It
      // looks for a flag, which expects 0 values, written with '='.
      const std::string word = argv[i];
      const CLI::Option* option = command.get_option_no_throw(optionWord(word));
      if (word.find('=') != std::string::npos && option != nullptr && option->get_expected_max() == 0)
        return optionWord(word) + " takes no value: give it alone";
    }
  }
  // The last resort for parser errors that none of the cases above puts into words; it still names
  // the command.
  return name + "'s options cannot be read as given";
}

}  // namespace

// Tells whether a load will get at least kLeastLoadSamples samples, and prints the advice itself
// when it will not, so the caller has nothing to add. plan.interval must not be 0; the --interval
// option admits 1 to 3600.
bool intervalFits(const SessionPlan& plan) {
  const int load = plan.plannedSeconds();
  // A plan with no positive length to judge is let through. The division drops the rest: 100 s at
  // an interval of 30 s counts as 3 samples.
  if (load <= 0 || load / plan.interval >= kLeastLoadSamples) return true;
  std::fprintf(stderr,
               "boardsuite: --interval %d s leaves the load of about %d s fewer than %d samples: "
               "give an --interval of at most %d s, or a longer load\n",
               plan.interval, load, kLeastLoadSamples, std::max(1, load / kLeastLoadSamples));
  // The interval advised above is the load divided by the samples needed, held to at least 1 so
  // that it does not name 0 s, which --interval refuses. For a load with fewer seconds than
  // samples needed, the longer load is the way out.
  return false;
}

// Returns a Request with kSound when there is a run to make. Without a Request the status is
// kSound after --help or --version and kNotMade after a refusal, so a caller has to look at the
// Request and not at the status alone. The parser holds references into request, which is why both
// live in this function and the copy is returned after the parse.
CommandLine readCommandLine(int argc, const char* const* argv) {
  Request request;
  CLI::App app{kDescription, "boardsuite"};
  // Exactly one command. These settings come before the first add_subcommand because a subcommand
  // takes over its parent's formatter, footer and fallthrough when it is made; set later, they
  // would not reach the commands' own --help.
  app.require_subcommand(1, 1);
  app.fallthrough(false);
  app.formatter(std::make_shared<PlainFormatter>());
  app.footer(kExitStatuses);
  app.set_version_flag("--version", help::versionLine("boardsuite"), "The suite's version, one line");

  CLI::App* burnin = app.add_subcommand("burnin", "Floating-point burn-in on every core (emberfloat2 or emberfloat1)");
  addBurnin(burnin, request.burnin);
  addCopies(burnin, request.burnin.copies);
  addCommon(burnin, request);

  CLI::App* memory = app.add_subcommand("memory", "Integer and memory stress on every core (intstress)");
  addMemory(memory, request.memory);
  addCopies(memory, request.memory.copies);
  addCommon(memory, request);

  CLI::App* loops = app.add_subcommand("loops", "The Livermore loops as a reliability test on every core (livloops)");
  addLoopSeconds(loops, request.loops.seconds, "--seconds");
  addCopies(loops, request.loops.copies);
  addCommon(loops, request);

  CLI::App* storage = app.add_subcommand("storage", "Storage stress on the results folder's device (storestress)");
  addStorage(storage, request.storage);
  // The "1" is what --help shows; the count used without the option is the one StorageSettings
  // starts with.
  addCopies(storage, request.storage.copies, "1");
  addCommon(storage, request);

  CLI::App* graphics = app.add_subcommand("graphics", "OpenGL ES load on the graphics processor, one copy (Vistamark)");
  addGraphics(graphics, request.graphics);
  addCommon(graphics, request);

  CLI::App* cardCommand = app.add_subcommand(
      "card", "Is the storage card genuine, fast enough and healthy: its class speeds against A1 and A2, then its "
              "free space written and read back block by block (cardcheck)");
  addCard(cardCommand, request.card);
  addCommon(cardCommand, request);

  // Fills the same burnin, memory, loops and graphics settings as the single commands do. As one
  // command is parsed per call, the two sets of options cannot meet. Storage has no option here
  // and keeps its defaults.
  CLI::App* all = app.add_subcommand(
      "all", "burnin, memory, loops, storage (one copy), then graphics, with the monitor covering them all: "
             "each subsystem on its own, one after another");
  all->add_option("--minutes", request.burnin.minutes, "Minutes of burn-in")
      ->type_name("DURATION")
      ->capture_default_str()
      ->transform(inMinutes());
  all->add_option("--seconds", request.memory.seconds, "Seconds per integer test (twelve tests)")
      ->type_name("DURATION")
      ->capture_default_str()
      ->transform(inSeconds(1, 100000));
  addLoopSeconds(all, request.loops.seconds, "--loop-seconds");
  all->add_option("--graphics-minutes", request.graphics.minutes, "Minutes of the graphics reliability run")
      ->type_name("DURATION")
      ->capture_default_str()
      ->transform(inMinutes());
  addOffScreen(all, request.graphics);
  all->add_option_function<std::string>(
         "--copies",
         [&request](const std::string& value) {
           // One number for three stages; storage and graphics are left out of it on purpose of
           // the command's "one copy" wording, and their settings are not touched.
           request.burnin.copies = request.memory.copies = request.loops.copies =
               value == "all" ? kAllCores : std::stoi(value);
         },
         "Copies side by side in each stage: a number, or all for one per processor this process may run on")
      ->type_name("N|all")
      ->default_str("all")
      ->transform(copiesValue());
  addCommon(all, request);

  CLI::App* mix = app.add_subcommand(
      "mix", "Every load at once for one length: burn-in on every core, intstress, storestress and Vistamark "
             "together, the worst case for power and heat (a supply, its cable, an overclock, a case's fan)");
  addMix(mix, request);
  addCommon(mix, request);

  CLI::App* compare = app.add_subcommand(
      "compare", "Sessions side by side: a table, compare.csv and compare.svg of their temperatures, clocks, power and input volts");
  // A positional option, the one such among the commands; refusal() relies on that when it
  // explains words after --.
  compare->add_option("sessions", request.sessions, "Results folders of the sessions")->type_name("DIR")->required();
  compare->add_option("--out", request.out, "Folder for compare.svg and compare.csv (made when missing)")
      ->type_name("DIR")
      ->capture_default_str();

  // Collected from the parser, so the messages below list a newly added command without a change
  // here.
  std::string commands;
  for (const CLI::App* command : app.get_subcommands({})) commands += (commands.empty() ? "" : ", ") + command->get_name();
  const std::string first = argc > 1 ? argv[1] : "";
  // The first word is judged before the parser sees it, so a missing, misplaced or misspelt
  // command gets the suite's message and not the parser's.
  if (argc < 2) {
    std::fprintf(stderr, "boardsuite: a command is needed: %s; see boardsuite --help\n", commands.c_str());
    return {std::nullopt, kNotMade};
  }
  // An empty first argument is let past: first[0] is then the terminating zero, not '-', and the
  // word is refused below as an unknown subcommand.
  if (first[0] == '-' && first != "-h" && first != "--help" && first != "--version") {
    std::fprintf(stderr, "boardsuite: unknown option '%s': the command comes first (%s); see boardsuite --help\n",
                 first.c_str(), commands.c_str());
    return {std::nullopt, kNotMade};
  }
  if (first[0] != '-') {
    bool known = false;
    for (const CLI::App* command : app.get_subcommands({})) known = known || command->get_name() == first;
    if (!known) {
      std::fprintf(stderr, "boardsuite: unknown subcommand '%s'; see boardsuite --help\n", argv[1]);
      return {std::nullopt, kNotMade};
    }
  }
  try {
    // The validators and callbacks run in here and write into request as they go, so after an
    // exception it may be half filled and is not returned.
    app.parse(argc, argv);
  } catch (const CLI::Success& asked) {  // --help or --version
    std::ostringstream text;
    // Success derives from ParseError, so its handler has to stand first, or --help would be
    // reported as a refusal. exit() writes the text that was asked for into the stream, and it
    // then goes to standard output.
    app.exit(asked, text, text);
    std::fputs(text.str().c_str(), stdout);
    return {std::nullopt, kSound};
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "boardsuite: %s\nRun boardsuite --help, or boardsuite COMMAND --help, for the options.\n",
                 refusal(error, commandOf(app, first), argc, argv).c_str());
    return {std::nullopt, kNotMade};
  }
  for (CLI::App* command : {burnin, memory, loops, storage, graphics, cardCommand, all, mix, compare}) {
    // Set from the parser's own record; the tests above have made sure there is a command and the
    // parse that there is just one.
    if (command->parsed()) request.command = command->get_name();
  }
  if (mix->parsed()) {
    const MixSettings& asked = request.mix;
    // Burn-in is compared with kLeftOut because its callback stores that for 0, while the other
    // three keep the plain 0.
    if (asked.burnin == kLeftOut && asked.memory == 0 && asked.storage == 0 && asked.graphics == 0) {
      std::fprintf(stderr, "boardsuite: mix with --burnin, --memory, --storage and --graphics all 0 runs no load: "
                           "give one of them a copy at least\n");
      return {std::nullopt, kNotMade};
    }
    fitToMix(request);
    // A mix is the supply check: a sagging supply fails it unless --fail-on says otherwise.
    if (mix->get_option("--fail-on")->count() == 0) {
      // Goes by whether --fail-on was given, not by the bits: "none" also leaves failOn at 0 but
      // counts as given, so it stands. Any list given replaces this default: with --fail-on
      // capped, under-voltage no longer fails the mix.
      request.failOn = kFailOnUnderVoltage;
      request.failOnByDefault = true;
    }
  }
  // The programs run in the results folder.
  if (!request.storage.folder.empty())
    request.storage.folder = std::filesystem::absolute(request.storage.folder).lexically_normal().string();
  // Relative paths are taken from the folder the command was started in, so this must happen
  // before anything changes folder. An empty one stays empty, since absolute() would make the
  // current folder of it and the results folder would no longer be the default. absolute() does
  // not need the folder to exist.
  if (!request.card.folder.empty())
    request.card.folder = std::filesystem::absolute(request.card.folder).lexically_normal().string();
  return {request, kSound};
}

}  // namespace boardsuite
