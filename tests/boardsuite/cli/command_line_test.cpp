/*
 * Checks how boardsuite turns a list of words into a request, or into help, a version line or a
 * refusal with a status. Each test hands its words to read, which puts the program name in front,
 * runs readCommandLine and collects what was printed on both streams. An accepted line is judged
 * by the fields of line.request; the others leave the request empty and are judged by their
 * status, their text or both. The tests share no variables, but the storage ones create folders
 * under the temporary directory, and the expected storage and card folders are worked out from the
 * current directory.
 */
#include "capture_stdout.h"
#include "cli/command_line.h"
#include "help_words.h"
#include "judge/kernel_lines.h"
#include "judge/verdict.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace boardsuite;

namespace {

// Takes the words by value, so putting the program name in front leaves a test's own table
// unchanged. The returned text is all of stdout followed by all of stderr, whichever was printed
// first, so a test that compares the first line of a refusal also requires that nothing else came
// out on stdout before it.
CommandLine read(std::vector<const char*> args, std::string* said = nullptr) {
  // The name becomes argv[0]; without it the first word of each test would stand in the program's
  // place. The vector ends with the last word and has no closing null pointer, so the reader must
  // go by the count.
  args.insert(args.begin(), "boardsuite");
  // gtest allows one capture of stderr at a time, and GetCapturedStderr below ends this one. A
  // test that captures stderr itself therefore cannot call read until its own capture is finished.
  testing::internal::CaptureStderr();
  CaptureStdout console;
  CommandLine line = readCommandLine(static_cast<int>(args.size()), args.data());
  const std::string shown = console.finish();
  const std::string complaint = testing::internal::GetCapturedStderr();
  // Output is captured even when the caller passes no string, so help texts and refusals stay out
  // of the test log either way.
  if (said != nullptr) *said = shown + complaint;
  return line;
}

}  // namespace

TEST(CommandLine, BurninOptions) {
  // The minutes, program, section, interval and folder given here all differ from the defaults
  // pinned in the next test, so an option that is accepted but never stored shows up as a failure.
  const CommandLine line = read({"burnin", "--minutes", "3", "--copies", "2", "--program", "emberfloat1",
                                 "--section", "1", "--kwords", "64", "--interval", "5", "--out", "res"});
  // Reading through an empty optional is undefined, so this must be the kind of check that leaves
  // the test at once.
  ASSERT_TRUE(line.request.has_value());
  const Request& request = *line.request;
  EXPECT_EQ(request.command, "burnin");
  EXPECT_EQ(request.burnin.minutes, 3);
  EXPECT_EQ(request.burnin.copies, 2);
  EXPECT_EQ(request.burnin.program, "emberfloat1");
  EXPECT_EQ(request.burnin.section, 1);
  EXPECT_EQ(request.burnin.kwords, 64);
  EXPECT_EQ(request.interval, 5);
  EXPECT_EQ(request.out, "res");
}

TEST(CommandLine, Defaults) {
  const CommandLine burnin = read({"burnin"});
  EXPECT_EQ(burnin.request->burnin.minutes, 1);
  EXPECT_EQ(burnin.request->burnin.copies, kAllCores);
  EXPECT_EQ(burnin.request->burnin.program, "emberfloat2");
  EXPECT_EQ(burnin.request->burnin.section, 0);
  EXPECT_EQ(burnin.request->interval, 1);
  EXPECT_EQ(burnin.request->out, ".");
  // Also covers the joined spelling, --name=value, which must read the same as two separate words.
  // The word all gives the same kAllCores that burnin and loops have when --copies is left out.
  const CommandLine memory = read({"memory", "--copies=all", "--kbytes=1024", "--seconds=2"});
  EXPECT_EQ(memory.request->command, "memory");
  EXPECT_EQ(memory.request->memory.copies, kAllCores);
  EXPECT_EQ(memory.request->memory.kbytes, 1024);
  EXPECT_EQ(memory.request->memory.seconds, 2);
  const CommandLine loops = read({"loops"});
  EXPECT_EQ(loops.request->command, "loops");
  EXPECT_EQ(loops.request->loops.seconds, 1);
  EXPECT_EQ(loops.request->loops.copies, kAllCores);
  // The launcher arrives as one argument and is split at its blanks, so this single word becomes a
  // list of three, ready to go in front of a program's own arguments.
  const CommandLine launched = read({"all", "--launcher", "qemu-arm -L /usr/arm"});
  EXPECT_EQ(launched.request->launcher, (std::vector<std::string>{"qemu-arm", "-L", "/usr/arm"}));
  EXPECT_EQ(memory.request->toolTimeLimit, 5);
  // The limit may be a fraction of a second, so it is not held as a whole number as the other
  // times here are.
  EXPECT_EQ(read({"memory", "--tool-time-limit", "2.5"}).request->toolTimeLimit, 2.5);
}

TEST(CommandLine, LoopsAndAllOptions) {
  const CommandLine loops = read({"loops", "--seconds", "60", "--copies", "3", "--interval", "2"});
  ASSERT_TRUE(loops.request.has_value());
  EXPECT_EQ(loops.request->loops.seconds, 60);
  EXPECT_EQ(loops.request->loops.copies, 3);
  EXPECT_EQ(loops.request->interval, 2);
  // One --copies given to all reaches the loops, memory and burnin settings alike. The loops'
  // length is called --loop-seconds here, where the loops command itself calls it --seconds.
  const CommandLine all = read({"all", "--loop-seconds", "4", "--copies", "2"});
  ASSERT_TRUE(all.request.has_value());
  EXPECT_EQ(all.request->loops.seconds, 4);
  EXPECT_EQ(all.request->loops.copies, 2);
  EXPECT_EQ(all.request->memory.copies, 2);
  EXPECT_EQ(all.request->burnin.copies, 2);
}

TEST(CommandLine, StorageOptions) {
  const CommandLine storage = read({"storage", "--folder", ".", "--patterns", "4", "--repeats", "2", "--minutes", "1",
                                    "--block-seconds", "3", "--cached", "--copies", "2"});
  ASSERT_TRUE(storage.request.has_value());
  const StorageSettings& settings = storage.request->storage;
  // The dot has become the full path of the current directory with a slash at the end. A relative
  // path would point elsewhere once the programs are started in another folder.
  EXPECT_EQ(settings.folder, std::filesystem::current_path().string() + "/") << "the programs run in the results folder";
  EXPECT_EQ(settings.patterns, 4);
  EXPECT_EQ(settings.repeats, 2);
  EXPECT_EQ(settings.minutes, 1);
  EXPECT_EQ(settings.blockSeconds, 3);
  EXPECT_TRUE(settings.cached);
  EXPECT_EQ(settings.copies, 2);
  // storestress reads its folder as one word.
  const std::filesystem::path blank = std::filesystem::temp_directory_path() / "boardsuite two words";
  // The folder has to exist, because a missing path is refused for that reason first and the blank
  // would never be looked at. The blanks matter since firstWord in storestress stops at the first
  // one: this path would be cut after "boardsuite" and the data files would go to a different
  // folder.
  std::filesystem::create_directories(blank);
  std::string said;
  EXPECT_FALSE(read({"storage", "--folder", blank.c_str()}, &said).request.has_value());
  std::filesystem::remove(blank);
  EXPECT_NE(said.find("may hold no blanks"), std::string::npos) << said;
  const CommandLine defaults = read({"storage"});
  // Storage runs one copy unless told otherwise, unlike burnin and loops, which default to all
  // cores.
  EXPECT_EQ(defaults.request->storage.copies, 1);
  EXPECT_EQ(defaults.request->storage.folder, "");
  EXPECT_FALSE(defaults.request->storage.cached);
}

TEST(CommandLine, GraphicsOptions) {
  const CommandLine graphics =
      read({"graphics", "--minutes", "3", "--width", "800", "--height", "600", "--off-screen", "--interval", "2"});
  ASSERT_TRUE(graphics.request.has_value());
  const GraphicsSettings& settings = graphics.request->graphics;
  EXPECT_EQ(graphics.request->command, "graphics");
  EXPECT_EQ(settings.minutes, 3);
  EXPECT_FALSE(settings.benchmark);
  EXPECT_EQ(settings.width, 800);
  EXPECT_EQ(settings.height, 600);
  EXPECT_TRUE(settings.offScreen);
  EXPECT_EQ(graphics.request->interval, 2);
  const CommandLine defaults = read({"graphics"});
  EXPECT_EQ(defaults.request->graphics.minutes, 1);
  // Zero stands for a width that was not given. It cannot be typed: --width 0 is among the refused
  // values further down, so the two cases stay apart.
  EXPECT_EQ(defaults.request->graphics.width, 0);
  EXPECT_FALSE(defaults.request->graphics.offScreen);
  // Given without --minutes on purpose, as the two together are refused.
  EXPECT_TRUE(read({"graphics", "--benchmark"}).request->graphics.benchmark);
  // Under all, the graphics length has its own option name, while --off-screen keeps the name it
  // has under graphics.
  const CommandLine all = read({"all", "--graphics-minutes", "2", "--off-screen"});
  EXPECT_EQ(all.request->graphics.minutes, 2);
  EXPECT_TRUE(all.request->graphics.offScreen);
}

TEST(CommandLine, MixCopiesAndLength) {
  struct Case {
    std::vector<const char*> args;
    // Filled by position in the table below, in the order minutes, burnin, memory, storage,
    // graphics. Reordering the fields of MixSettings would silently change what the rows mean.
    MixSettings expected;
  };
  // The first row pins the defaults: ten minutes, burnin on all cores and one copy of each other
  // load. A burnin count of 0 is expected as kLeftOut, while a 0 for memory, storage or graphics
  // is expected as plain 0. The length takes a unit, so 2h becomes 120 minutes.
  const std::vector<Case> cases = {
      {{"mix"}, {10, kAllCores, 1, 1, 1}},
      {{"mix", "--minutes", "3", "--burnin", "2", "--memory", "4", "--storage", "2", "--graphics", "0"}, {3, 2, 4, 2, 0}},
      {{"mix", "--burnin", "0", "--minutes", "2h"}, {120, kLeftOut, 1, 1, 1}},
      {{"mix", "--burnin", "all", "--memory", "0", "--storage", "0", "--graphics", "1"}, {10, kAllCores, 0, 0, 1}},
  };
  for (const Case& mix : cases) {
    const CommandLine line = read(mix.args);
    ASSERT_TRUE(line.request.has_value()) << mix.args.size();
    const MixSettings& got = line.request->mix;
    // Comparing the five numbers as one list makes a failure print all of them side by side, which
    // shows at once whether two loads were swapped.
    EXPECT_EQ((std::vector<int>{got.minutes, got.burnin, got.memory, got.storage, got.graphics}),
              (std::vector<int>{mix.expected.minutes, mix.expected.burnin, mix.expected.memory, mix.expected.storage,
                                mix.expected.graphics}));
    // The programs' settings follow the length.
    EXPECT_EQ(line.request->burnin.minutes, mix.expected.minutes);
    EXPECT_EQ(line.request->graphics.minutes, mix.expected.minutes);
    // Memory gets five seconds for each minute of the mix, not the whole length: 10 minutes give
    // 50 seconds, and 2h, which is 120 minutes, gives 600.
    EXPECT_EQ(line.request->memory.seconds, 5 * mix.expected.minutes);
  }
  // The size and off-screen options belong to the graphics load but are given to mix directly and
  // must land in the graphics settings.
  const CommandLine drawn = read({"mix", "--width", "96", "--height", "64", "--off-screen"});
  EXPECT_EQ((std::vector<int>{drawn.request->graphics.width, drawn.request->graphics.height}),
            (std::vector<int>{96, 64}));
  EXPECT_TRUE(drawn.request->graphics.offScreen);
  // The supply limit and the other commands' session options hold for a mix too.
  const CommandLine supply = read({"mix", "--min-input-volts", "4.8", "--idle", "1m", "--fail-on", "under-voltage"});
  ASSERT_TRUE(supply.request.has_value());
  EXPECT_EQ(supply.request->minInputVolts, 4.8);
  EXPECT_EQ(supply.request->idleSeconds, 60);
  EXPECT_EQ(supply.request->failOn, kFailOnUnderVoltage);
}

// A mix is the supply check: under-voltage fails it unless --fail-on is given, and
// --fail-on none turns every flag off; the other commands fail on no flag unless asked.
TEST(CommandLine, MixFailsOnUnderVoltageUnlessTold) {
  // failOn is the expected set of flags, and byDefault tells whether mix chose that set itself.
  // The second and fifth rows show why both are needed: they end with the same flag, but only the
  // fifth was asked for by the user, so only there is byDefault false.
  const struct {
    std::vector<const char*> args;
    unsigned failOn;
    bool byDefault;
  } cases[] = {
      {{"mix"}, kFailOnUnderVoltage, true},
      {{"mix", "--min-input-volts", "4.8"}, kFailOnUnderVoltage, true},
      {{"mix", "--fail-on", "none"}, 0u, false},
      {{"mix", "--fail-on", "throttled"}, kFailOnThrottled, false},
      {{"mix", "--fail-on", "under-voltage"}, kFailOnUnderVoltage, false},
      {{"burnin"}, 0u, false},
      {{"burnin", "--fail-on", "none"}, 0u, false},
      {{"all", "--fail-on", "any"}, 0xFu, false},
  };
  for (const auto& c : cases) {
    const CommandLine line = read(c.args);
    ASSERT_TRUE(line.request.has_value()) << c.args.size() << " " << c.args.back();
    // The any row expects 0xF, the four lowest bits set together. The none rows expect 0, which
    // for burnin is also what it has when nothing is given.
    EXPECT_EQ(line.request->failOn, c.failOn) << c.args.back();
    EXPECT_EQ(line.request->failOnByDefault, c.byDefault) << c.args.back();
  }
  std::string said;
  // The word none clears every flag, so it makes no sense beside another word and the whole list
  // is refused instead of one of the two winning. The refusal quotes the list as typed, not just
  // the word at fault.
  EXPECT_FALSE(read({"mix", "--fail-on", "none,throttled"}, &said).request.has_value());
  EXPECT_NE(said.find("'none,throttled' is not a list of under-voltage, capped, throttled, soft-limit, any, kernel, kernel-<class>, card-class, or none"),
            std::string::npos)
      << said;
}

TEST(CommandLine, HelpForTheFrontEndAndEachCommand) {
  // Both --help and -h are covered, before any command and after one.
  const std::vector<std::vector<const char*>> cases = {
      {"--help"}, {"burnin", "--help"}, {"memory", "-h"}, {"loops", "--help"}, {"storage", "--help"}, {"graphics", "--help"},
      {"all", "--help"}};
  for (const auto& args : cases) {
    std::string said;
    const CommandLine line = read(args, &said);
    EXPECT_FALSE(line.request.has_value());
    // Help leaves the request empty just as a refusal does, so the status is what tells them
    // apart: 0 here, kNotMade for a refusal. A caller that looks at the request alone would take
    // help for an error.
    EXPECT_EQ(line.status, 0);
    EXPECT_NE(said.find("Usage: boardsuite"), std::string::npos) << said;
  }
  std::string said;
  read({"burnin", "--help"}, &said);
  for (const char* option : {"--minutes", "--copies", "--program", "--section", "--kwords", "--interval", "--out"})
    EXPECT_NE(said.find(option), std::string::npos) << option;
  // The reader accepts both of these, as the defaults test shows, so they work when typed but must
  // stay out of the help text.
  for (const char* hidden : {"--launcher", "--tool-time-limit"})
    EXPECT_EQ(said.find(hidden), std::string::npos) << hidden << " is not for users";
}

TEST(CommandLine, VersionIsTheSuitesOneLine) {
  std::string said;
  const CommandLine line = read({"--version"}, &said);
  EXPECT_FALSE(line.request.has_value());
  EXPECT_EQ(line.status, 0);
  // Compares the entire output, so an extra line on either stream fails. The newline is added here
  // because versionLine returns the line without one.
  EXPECT_EQ(said, help::versionLine("boardsuite") + "\n");
}

TEST(CommandLine, NumbersAreReadAsDecimal) {
  // A reader that took a leading 0 as octal would make 8 of 010 and 64 of 0100, and would reject
  // 08 and 09, which have no octal reading. The expected values are 10, 100, 8 and 9.
  const CommandLine line = read({"memory", "--copies", "010", "--seconds", "08", "--kbytes", "0100", "--interval", "09"});
  ASSERT_TRUE(line.request.has_value());
  EXPECT_EQ(line.request->memory.copies, 10);
  EXPECT_EQ(line.request->memory.seconds, 8);
  EXPECT_EQ(line.request->memory.kbytes, 100);
  EXPECT_EQ(line.request->interval, 9);
  // Any number of leading zeros: the cap is on the digits that count.
  EXPECT_EQ(read({"burnin", "--minutes", "00000000000005"}).request->burnin.minutes, 5);
  EXPECT_EQ(read({"memory", "--kbytes", "0000000000000000008"}).request->memory.kbytes, 8);
  // Dropping leading zeros must not leave an empty number: a word made of zeros alone still reads
  // as 0, which --idle accepts.
  EXPECT_EQ(read({"memory", "--idle", "0000000000000"}).request->idleSeconds, 0);
  // Here every digit counts, so the same sort of length that passes with leading zeros is refused.
  EXPECT_FALSE(read({"burnin", "--minutes", "1000000000000"}).request.has_value());
  std::string said;
  // The refusal mentions all because --copies accepts that word besides a number; options that
  // take just a number are refused in other words.
  EXPECT_FALSE(read({"burnin", "--copies", "0x2"}, &said).request.has_value());
  EXPECT_NE(said.find("'0x2' is neither all nor a plain decimal number"), std::string::npos) << said;
}

TEST(CommandLine, TimesTakeAUnitAndABareNumberKeepsTheOptionsOwn) {
  // The same bare 2 means two minutes for one option and two seconds for the other, since each
  // keeps its own unit.
  const CommandLine burnin = read({"burnin", "--minutes", "2", "--interval", "2"});
  EXPECT_EQ(burnin.request->burnin.minutes, 2);
  EXPECT_EQ(burnin.request->interval, 2);
  // Converted into the option's unit, 120 seconds make exactly 2 minutes. A length that does not
  // come out whole is refused, not rounded: 90s is in the table of bad values.
  EXPECT_EQ(read({"burnin", "--minutes", "120s"}).request->burnin.minutes, 2);
  EXPECT_EQ(read({"burnin", "--minutes", "1h"}).request->burnin.minutes, 60);
  // The two lengths are given different values so that a mix-up between --minutes and
  // --graphics-minutes would show as 3 instead of 2.
  EXPECT_EQ(read({"all", "--minutes", "3m", "--graphics-minutes", "2m"}).request->graphics.minutes, 2);
  EXPECT_EQ(read({"memory", "--seconds", "2m"}).request->memory.seconds, 120);
  // One minute is also the longest the loops accept: the limit applies to the converted value, and
  // 61 seconds are refused further down.
  EXPECT_EQ(read({"loops", "--seconds", "1m"}).request->loops.seconds, 60);
  EXPECT_EQ(read({"storage", "--minutes", "5m", "--block-seconds", "3s"}).request->storage.blockSeconds, 3);
  // These options hold seconds whatever unit was typed: 90s stays 90, 5m becomes 300 and 1m
  // becomes 60, while the bare 10 is already in seconds.
  const CommandLine phases = read({"memory", "--idle", "90s", "--cooldown", "5m", "--interval", "1m",
                                   "--status-every", "10", "--quiet"});
  ASSERT_TRUE(phases.request.has_value());
  EXPECT_EQ(phases.request->idleSeconds, 90);
  EXPECT_EQ(phases.request->cooldownSeconds, 300);
  EXPECT_EQ(phases.request->interval, 60);
  EXPECT_EQ(phases.request->statusEvery, 10);
  EXPECT_TRUE(phases.request->quiet);
  const CommandLine defaults = read({"memory"});
  EXPECT_EQ(defaults.request->idleSeconds, 0);
  EXPECT_EQ(defaults.request->cooldownSeconds, 0);
  EXPECT_EQ(defaults.request->statusEvery, 30);
  // No limit is an empty optional and not a zero, so nothing can mistake it for a real
  // temperature.
  EXPECT_FALSE(defaults.request->maxTemp.has_value());
  EXPECT_EQ(defaults.request->failOn, 0u);
}

TEST(CommandLine, LimitsAndFailOn) {
  const CommandLine line = read({"burnin", "--max-temp", "72.5", "--fail-on", "capped,under-voltage"});
  ASSERT_TRUE(line.request.has_value());
  EXPECT_EQ(line.request->maxTemp, 72.5);
  // The words of the list are joined into one set of bits, so their order on the command line has
  // no effect.
  EXPECT_EQ(line.request->failOn, kFailOnCapped | kFailOnUnderVoltage);
  EXPECT_EQ(read({"burnin", "--fail-on", "any"}).request->failOn, 0xFu);
  EXPECT_EQ(read({"burnin", "--fail-on", "throttled,soft-limit"}).request->failOn, kFailOnThrottled | kFailOnSoftLimit);
  EXPECT_FALSE(line.request->minInputVolts.has_value());
  // The limit is a session option and not one load's, so every command listed must take it and
  // store it in the same field. The mix is covered in its own test.
  for (const char* command : {"burnin", "memory", "loops", "storage", "graphics", "all"}) {
    const CommandLine supply = read({command, "--min-input-volts", "4.85"});
    ASSERT_TRUE(supply.request.has_value()) << command;
    EXPECT_EQ(supply.request->minInputVolts, 4.85) << command;
  }
  // Both ends of the range belong to it: 3 and 6.000 pass, while 2.99 and 6.001 are refused below.
  EXPECT_EQ(read({"memory", "--min-input-volts", "3"}).request->minInputVolts, 3.0);
  EXPECT_EQ(read({"memory", "--min-input-volts", "6.000"}).request->minInputVolts, 6.0);
  // Zeros that end the fraction are as dropped as leading ones.
  EXPECT_EQ(read({"memory", "--min-input-volts", "4.8000000000000000000000000"}).request->minInputVolts, 4.8);
  // Zeros are dropped at both ends, leaving 80.5. Digits that count are still limited, which is
  // why 4.8001 volts is refused further down.
  EXPECT_EQ(read({"memory", "--max-temp", "000000000000000000000080.50000"}).request->maxTemp, 80.5);
  EXPECT_EQ(read({"memory", "--tool-time-limit", "300"}).request->toolTimeLimit, 300);
}

// The card check's settings, its sizes in bytes (powers of 1024), and its class gate
// beside the other --fail-on words.
TEST(CommandLine, CardSettings) {
  const CommandLine line = read({"card", "--folder", "media", "--fill-limit", "2G", "--keep", "--fail-on",
                                 "card-class,throttled", "--file-size", "1MiB", "--margin", "16M", "--runs", "1",
                                 "--run-seconds", "2s"});
  ASSERT_TRUE(line.request.has_value());
  const boardsuite::Request& request = *line.request;
  EXPECT_EQ(request.command, "card");
  // Made absolute from the current directory like the storage folder, but without a slash added at
  // the end.
  EXPECT_EQ(request.card.folder, (std::filesystem::current_path() / "media").string());
  // The suffix ull is needed: 2 shifted left by 30 is 2147483648, one more than a 32-bit int can
  // hold.
  EXPECT_EQ(request.card.fillLimit, 2ull << 30);
  EXPECT_TRUE(request.card.keep);
  EXPECT_FALSE(request.card.speedOnly || request.card.fillOnly);
  EXPECT_EQ(request.card.fileSize, 1ull << 20);
  EXPECT_EQ(request.card.margin, 16u << 20);
  EXPECT_EQ(request.card.runs, 1);
  EXPECT_EQ(request.card.runSeconds, 2);
  // The word card-class sets a flag of its own and leaves failOn with the throttled bit alone, so
  // the list is spread over separate fields.
  EXPECT_TRUE(request.failOnCardClass);
  EXPECT_EQ(request.failOn, boardsuite::kFailOnThrottled);
  EXPECT_EQ(request.failOnKernel, 0u);
  const CommandLine plain = read({"card", "--speed-only", "--fail-on", "kernel"});
  ASSERT_TRUE(plain.request.has_value());
  EXPECT_TRUE(plain.request->card.speedOnly);
  EXPECT_TRUE(plain.request->card.folder.empty());
  EXPECT_FALSE(plain.request->failOnCardClass);
  // The word kernel without a class means all kernel classes, and it fills failOnKernel without
  // touching the card's gate.
  EXPECT_EQ(plain.request->failOnKernel, boardsuite::kFailOnAllKernel);
  // A check's whole command line, as cardcheck is given it.
  EXPECT_EQ(boardsuite::cardRun(request.card).args,
            (std::vector<std::string>{"--folder", request.card.folder, "--keep", "--fill-limit", "2147483648",
                                      "--file-size", "1048576", "--margin", "16777216", "--runs", "1", "--run-seconds", "2"}));
}

TEST(CommandLine, BadValuesAndSubcommandsAreNamedInWords) {
  // Each row pairs the words with the exact first line, newline included. Several rows differ by
  // one detail that picks the wording: for --minutes, soon is no duration at all, 90s is one but
  // not a whole number of minutes, and 0 is a whole number outside the range.
  const std::vector<std::pair<std::vector<const char*>, std::string>> cases = {
      {{"bogus"}, "boardsuite: unknown subcommand 'bogus'; see boardsuite --help\n"},
      {{"--bogus"}, "boardsuite: unknown option '--bogus': the command comes first (burnin, memory, loops, storage, "
                    "graphics, card, all, mix, compare); see boardsuite --help\n"},
      {{}, "boardsuite: a command is needed: burnin, memory, loops, storage, graphics, card, all, mix, compare; see "
           "boardsuite --help\n"},
      {{"memory", "--interval", "2", "--interval", "3"}, "boardsuite: --interval is given more than once: give it once\n"},
      {{"burnin", "--minutes", "soon"}, "boardsuite: --minutes: 'soon' is not a duration\n"},
      {{"burnin", "--minutes", "90s"}, "boardsuite: --minutes: '90s' is not a whole number of minutes\n"},
      {{"memory", "--seconds", "0s"}, "boardsuite: --seconds: '0s' is not in 1 to 100000 seconds\n"},
      {{"memory", "--idle", "5x"}, "boardsuite: --idle: '5x' is not a duration\n"},
      {{"memory", "--kbytes", "big"}, "boardsuite: --kbytes: 'big' is not a whole number\n"},
      {{"memory", "--max-temp", "hot"}, "boardsuite: --max-temp: 'hot' is not a temperature from 1 to 150 degrees C\n"},
      {{"memory", "--fail-on", "capped,late"},
       "boardsuite: --fail-on: 'capped,late' is not a list of under-voltage, capped, throttled, soft-limit, any, kernel, kernel-<class>, card-class, or none\n"},
      {{"memory", "--min-input-volts", "12"}, "boardsuite: --min-input-volts: '12' is not a voltage from 3.0 to 6.0 V\n"},
      {{"burnin", "--program", "emberfloat3"}, "boardsuite: --program: 'emberfloat3' is not one of emberfloat1, emberfloat2\n"},
      {{"memory", "--tool-time-limit", "0"}, "boardsuite: --tool-time-limit: '0' is not 0.1 to 3600 seconds\n"},
      {{"mix", "--burnin", "0", "--memory", "0", "--storage", "0", "--graphics", "0"},
       "boardsuite: mix with --burnin, --memory, --storage and --graphics all 0 runs no load: give one of them a copy "
       "at least\n"},
      {{"mix", "--graphics", "2"}, "boardsuite: --graphics: '2' is not in 0 to 1\n"},
      {{"mix", "--burnin", "100"}, "boardsuite: --burnin: '100' is not in 0 to 99\n"},
      {{"mix", "--burnin", "most"}, "boardsuite: --burnin: 'most' is neither all nor a plain decimal number\n"},
      {{"mix", "--memory", "-1"}, "boardsuite: --memory: '-1' is not a whole number\n"},
      {{"mix", "--storage", "all"}, "boardsuite: --storage: 'all' is not a whole number\n"},
      {{"mix", "--minutes", "30s"}, "boardsuite: --minutes: '30s' is not a whole number of minutes\n"},
      {{"mix", "--minutes", "0"}, "boardsuite: --minutes: '0' is not in 1 to 10000 minutes\n"},
      {{"card", "--fill-limit", "3X"}, "boardsuite: --fill-limit: '3X' is not a size: bytes, or a whole number with K, M, G or T\n"},
      {{"card", "--fill-limit", "100"}, "boardsuite: --fill-limit: '100' is less than 4096 bytes\n"},
      {{"card", "--fill-limit", "-1G"}, "boardsuite: --fill-limit: '-1G' is not a size: bytes, or a whole number with K, M, G or T\n"},
      {{"card", "--speed-only", "--fill-only"}, "boardsuite: --speed-only and --fill-only are not given together: give one of them\n"},
      {{"card", "--runs", "0"}, "boardsuite: --runs: '0' is not in 1 to 99\n"},
  };
  for (const auto& [args, first] : cases) {
    std::string said;
    const CommandLine line = read(args, &said);
    EXPECT_FALSE(line.request.has_value()) << first;
    EXPECT_EQ(line.status, kNotMade) << first;
    // Cuts out the first line with its newline, as more text may follow. If nothing was printed,
    // find returns npos, adding 1 wraps it to 0 and the cut is empty, so the comparison fails as
    // it should.
    EXPECT_EQ(said.substr(0, said.find('\n') + 1), first);
  }
}

TEST(CommandLine, HelpIsInWordsAndListsEveryExitStatus) {
  // Each help text is checked whole, the front end's own and those of the commands named here.
  for (const std::vector<const char*>& args : {std::vector<const char*>{"--help"}, {"burnin", "--help"},
                                               {"memory", "--help"}, {"all", "--help"}, {"storage", "--help"},
                                               {"card", "--help"}}) {
    std::string said;
    read(args, &said);
    // Shorthand for option types that a user would have to decode. The lone equals sign bars that
    // character from the whole text, so help cannot show the --name=value spelling even though the
    // reader takes it.
    for (const char* notation : {" TEXT", ":INT", " INT ", " INT\n", "FLOAT", "UINT", "[1 - ", ":{", "=", "REQUIRED"})
      EXPECT_EQ(said.find(notation), std::string::npos) << notation << " in\n" << said;
    // Matches a status at the start of a line, after two blanks, so a digit inside a sentence does
    // not count. The blank after it keeps the line for 130 from passing as the line for 1.
    for (const char* status : {"\n  0 ", "\n  1 ", "\n  2 ", "\n  3 ", "\n  130 "})
      EXPECT_NE(said.find(status), std::string::npos) << status << " in\n" << said;
  }
  std::string said;
  read({"memory", "--help"}, &said);
  for (const char* option : {"--idle DURATION", "--cooldown DURATION", "--max-temp C", "--fail-on LIST",
                             "--status-every DURATION", "--quiet", "--seconds DURATION", "(default 30)", "--min-input-volts V"})
    EXPECT_NE(said.find(option), std::string::npos) << option << " in\n" << said;
}

TEST(CommandLine, BadValuesAreSaidAndEndWithStatusTwo) {
  // Covers missing words, unknown ones, options that belong to another command and values just
  // past a limit, such as 61 seconds for loops, where 60 is accepted. The exact wording is left to
  // the other tests; here a row needs just its words, which makes this the cheapest place to add a
  // bad value.
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"stress"},
      {"burnin", "--minutes", "0"},
      {"burnin", "--minutes", "ten"},
      {"burnin", "--copies", "0"},
      {"burnin", "--copies", "100"},
      {"burnin", "--copies", "most"},
      {"burnin", "--program", "emberfloat3"},
      {"burnin", "--section", "4"},
      {"burnin", "--kwords", "500001"},
      {"burnin", "--interval", "0"},
      {"burnin", "--minutes"},
      {"burnin", "--bogus"},
      {"memory", "--kbytes", "-1"},
      {"memory", "--minutes", "1"},
      {"burnin", "memory"},
      {"loops", "--seconds", "0"},
      {"loops", "--seconds", "61"},
      {"loops", "--minutes", "1"},
      {"all", "--loop-seconds", "0"},
      {"storage", "--patterns", "165"},
      {"storage", "--repeats", "0"},
      {"storage", "--folder", "/no/such/folder"},
      {"storage", "--cached=maybe"},
      {"graphics", "--minutes", "0"},
      {"graphics", "--benchmark", "--minutes", "2"},
      {"graphics", "--width", "0"},
      {"graphics", "--height", "32768"},
      {"graphics", "--width", "wide"},
      {"graphics", "--copies", "2"},
      {"all", "--graphics-minutes", "0"},
      // The number reader would take these as 2, 16, 8 or 1000.
      {"burnin", "--copies", "0x2"},
      {"all", "--copies", "0x2"},
      {"memory", "--seconds", "0x10"},
      {"burnin", "--minutes", "0o10"},
      {"burnin", "--interval", "0b1"},
      {"storage", "--repeats", "1e3"},
      {"graphics", "--width", "1_000"},
      {"loops", "--copies", "+2"},
      {"loops", "--copies", " 2"},
      // No 5 V board's supply reads outside 3 to 6 V.
      {"burnin", "--min-input-volts", "2.99"},
      {"memory", "--min-input-volts", "6.001"},
      {"all", "--min-input-volts", "five"},
      {"loops", "--min-input-volts", "4.9V"},
      {"storage", "--min-input-volts", "-4.9"},
      {"graphics", "--min-input-volts", "4.9.1"},
      {"memory", "--min-input-volts", "4.8001"},
      {"memory", "--min-input-volts", "4."},
      // Seconds for the tool are digits as every number.
      {"memory", "--tool-time-limit", "1e3"},
      {"memory", "--tool-time-limit", "0x10"},
      {"memory", "--tool-time-limit", ".5"},
      {"memory", "--tool-time-limit", "3601"},
      {"memory", "--tool-time-limit", "inf"},
  };
  for (const auto& args : cases) {
    std::string said;
    const CommandLine line = read(args, &said);
    // The rows carry no names, so the words are joined to identify the row in a failure message.
    std::string joined;
    for (const char* arg : args) joined += std::string(arg) + " ";
    EXPECT_FALSE(line.request.has_value()) << joined;
    EXPECT_EQ(line.status, kNotMade) << joined;
    // Searching backwards from position 0 can match at the very start alone, so this asks whether
    // the text begins with the program's name.
    EXPECT_EQ(said.rfind("boardsuite: ", 0), 0u) << joined << ": " << said;
  }
}

// Every refusal the option parser finds is said in the front-end's words, for every command
// and every kind of bad word: the parser's own phrasing never reaches the console.
TEST(CommandLine, TheParsersRefusalsAreInOurWords) {
  const std::vector<std::string> commands = {"burnin", "memory", "loops", "storage", "graphics", "all", "mix", "compare"};
  // Drops the last entry, so compare has to stay at the end of the list above; a command added
  // after it would be left out of the sessions and compare would be counted as one.
  const std::vector<std::string> sessions(commands.begin(), commands.end() - 1);
  // Each case's words after the command, its first line (%s: the command) for the commands
  // given, and for the others.
  const struct {
    std::vector<std::string> words;
    // The commands for which said is the expected line; the remaining ones are held to elsewhere.
    std::vector<std::string> in;
    std::string said;
    // When this is empty, the row is skipped for commands that are not in the list, as for the
    // extra word that compare would take as a folder.
    std::string elsewhere;
  } cases[] = {
      {{"--out"}, commands, "--out is given no value: give --out DIR", ""},
      {{"--out="}, commands, "--out is given no value: give --out DIR", ""},
      {{"--out", "a", "--out", "b"}, commands, "--out is given more than once: give it once", ""},
      {{"--bogus"}, commands, "%s has no option --bogus", ""},
      {{"--bogus=1"}, commands, "%s has no option --bogus", ""},
      {{"-x"}, commands, "%s has no option -x", ""},
      // compare's words are the sessions' folders.
      {{"extra"}, sessions, "%s takes no word 'extra' but its options", ""},
      {{"memory"}, sessions, "%s takes no command 'memory': one command at a time", ""},
      {{"--folder", "/no/such/folder"}, {"storage"}, "--folder: '/no/such/folder' does not exist",
       "%s has no option --folder"},
      {{"--folder"}, {"storage"}, "--folder is given no value: give --folder DIR", "%s has no option --folder"},
      {{"--quiet=maybe"}, sessions, "--quiet takes no value: give it alone", "%s has no option --quiet"},
      {{"--interval", "2", "--interval", "3"}, sessions, "--interval is given more than once: give it once",
       "%s has no option --interval"},
      {{"--interval"}, sessions, "--interval is given no value: give --interval DURATION", "%s has no option --interval"},
      {{"--launcher"}, sessions, "--launcher is given no value", "%s has no option --launcher"},
      {{"--tool-time-limit"}, sessions, "--tool-time-limit is given no value", "%s has no option --tool-time-limit"},
  };
  // Puts the command's name in place of the first %s and returns a text without one unchanged.
  const auto filled = [](const std::string& text, const std::string& command) {
    const std::size_t at = text.find("%s");
    return at == std::string::npos ? text : text.substr(0, at) + command + text.substr(at + 2);
  };
  // Searched for in the whole output and not just its first line, so a phrase that leaks into a
  // later line is caught too. The search minds upper and lower case.
  const char* const parsersWords[] = {"is required", " AND ", "Directory does not exist", "Run with --help",
                                      "not expected", "required", "missing", "Could not convert", "excludes",
                                      "Expected", "At Most", "TEXT", "true/false"};
  for (const std::string& command : commands) {
    for (const auto& c : cases) {
      const bool in = std::find(c.in.begin(), c.in.end(), command) != c.in.end();
      if (!in && c.elsewhere.empty()) continue;
      // The list holds bare pointers into the command and the row's strings. Both outlive the call
      // to read, so neither may be replaced by a temporary.
      std::vector<const char*> args = {command.c_str()};
      // Without a folder compare would be refused for lacking one, and the fault under test might
      // not be the one reported.
      if (command == "compare") args.push_back("session");
      for (const std::string& word : c.words) args.push_back(word.c_str());
      std::string said;
      const CommandLine line = read(args, &said);
      const std::string shown = command + " " + c.words[0];
      EXPECT_FALSE(line.request.has_value()) << shown;
      EXPECT_EQ(line.status, kNotMade) << shown;
      EXPECT_EQ(said.substr(0, said.find('\n') + 1), "boardsuite: " + filled(in ? c.said : c.elsewhere, command) + "\n");
      for (const char* words : parsersWords) EXPECT_EQ(said.find(words), std::string::npos) << shown << ": " << said;
    }
  }
  // The one command with a word it needs, and options given together that cannot be.
  const std::vector<std::pair<std::vector<const char*>, std::string>> alone = {
      {{"compare"}, "compare needs the results folders of the sessions to compare: boardsuite compare DIR..."},
      {{"compare", "--out", "there"}, "compare needs the results folders of the sessions to compare: boardsuite compare DIR..."},
      {{"graphics", "--benchmark", "--minutes", "2"}, "--minutes and --benchmark are not given together: give one of them"},
      {{"storage", "--cached=maybe"}, "--cached takes no value: give it alone"},
      {{"compare", "a", "--", "b"}, "compare cannot take 'b' after --: give all its folders after --, or none"},
      {{"burnin", "--", "b"}, "burnin takes no word 'b' but its options"},
  };
  // These lines are full sentences with nothing to fill in. A compare that has a good --out but no
  // folders must still be told about the folders, and a word after a bare -- is refused by both
  // commands, each for its own reason.
  for (const auto& [args, first] : alone) {
    std::string said;
    EXPECT_FALSE(read(args, &said).request.has_value()) << first;
    EXPECT_EQ(said.substr(0, said.find('\n') + 1), "boardsuite: " + first + "\n");
    for (const char* words : parsersWords) EXPECT_EQ(said.find(words), std::string::npos) << first << ": " << said;
  }
}

// storage's --folder: there, a folder, and one word (storestress reads it as one), each
// fault said alone.
TEST(CommandLine, StorageFolderFaultsAreSaidInWords) {
  // The process number in the name keeps test processes that run at the same time out of each
  // other's folders. Clearing it first removes what an earlier process with the same number may
  // have left.
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("folder-words-" + std::to_string(getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root / "two words");
  std::ofstream(root / "file") << "x";
  // A link that points to itself can never be resolved, so the system reports an error instead of
  // a plain absence. That gives a third outcome besides a missing path and one that is not a
  // folder.
  std::filesystem::create_symlink("loop", root / "loop");
  const std::string at = root.string();
  const std::pair<std::string, std::string> cases[] = {
      {at + "/none", "'" + at + "/none' does not exist"},
      {at + "/no such", "'" + at + "/no such' does not exist"},
      {at + "/file", "'" + at + "/file' is not a folder"},
      {at + "/loop", "'" + at + "/loop': Too many levels of symbolic links"},
      {at + "/two words", "'" + at + "/two words': the folder's name may hold no blanks"},
      {"", "'' does not exist"},
  };
  // The row with "no such" has a blank and is missing as well, and it must be reported as missing:
  // existence is settled before the name is checked for blanks.
  for (const auto& [folder, words] : cases) {
    std::string said;
    EXPECT_FALSE(read({"storage", "--folder", folder.c_str()}, &said).request.has_value()) << folder;
    EXPECT_EQ(said.substr(0, said.find('\n') + 1), "boardsuite: --folder: " + words + "\n");
  }
  // The parent folder itself is accepted, which shows that the refusals above come from the last
  // part of each path. It also means the temporary directory's own path must hold no blanks.
  EXPECT_TRUE(read({"storage", "--folder", at.c_str()}).request.has_value());
  // The checks above let the test go on after a failure, so this removal is reached then too.
  std::filesystem::remove_all(root);
}
