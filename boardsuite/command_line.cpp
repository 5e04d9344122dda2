/*
 * Turns the arguments into a Request, or into an exit status when there is nothing to run. Small
 * helpers attach each subcommand's options to members of a single Request that readCommandLine
 * owns, so parsing writes the values straight into it. Each number passes a validator that
 * normalises its text, then a bound check, before it is converted and stored. Help, version and
 * bad input leave the parser as exceptions, which readCommandLine turns into a message and a
 * status. On success it adds the name of the subcommand used and makes a given storage folder
 * absolute.
 */
#include "command_line.h"

#include "help_words.h"
#include "verdict.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace boardsuite {

namespace {

constexpr const char* kDescription =
    "Whole-board runs in one command: the suite's stress programs on every core, the monitor\n"
    "Thermwatch and a throttling sampler beside them, and one verdict at the end, with\n"
    "summary.json, samples.csv and report.svg in the results folder.\n"
    "Exit status: 0 sound run, 1 a program reported an error, 2 the run could not be made.";

// Each copy has its own log number, and the programs know 1 to 99.
constexpr int kMostCopies = 99;

// Digits only: the reader of the numbers would take 0x2 as hexadecimal and 010 as octal.
// Leading zeros are dropped, so the number is the decimal one that was written.
CLI::Validator plainDecimal() {
  // CLI11 takes an empty returned string as acceptance and anything else as the error text. The
  // value comes by reference, so what is written to it here is what later checks and the
  // conversion see.
  return CLI::Validator(
      [](std::string& value) {
        // An empty value needs its own test, as it holds no character that is not a digit. Signs,
        // blanks and decimal points are refused too.
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
          return value + " is not a plain decimal number";
        // The limit of size - 1 keeps the last digit when all are zeros: 010 becomes 10, and 000
        // becomes 0 rather than an empty string.
        value.erase(0, std::min(value.find_first_not_of('0'), value.size() - 1));
        return std::string();
      },
      "", "plain decimal");
}

// all, or a plain decimal number of copies.
CLI::Validator copiesValue() {
  // The digits rule is applied to a copy, so that a refusal quotes the value as it was typed and
  // not with its zeros dropped.
  return CLI::Validator(
      [](std::string& value) {
        if (value == "all") return std::string();
        std::string number = value;
        const std::string problem = plainDecimal()(number);
        if (!problem.empty()) return value + " is neither all nor a plain decimal number";
        // The length is tested first, so std::stoi sees two digits at most and cannot throw out of
        // range on a long number. Zeros are already gone: 007 counts as 7 and passes, while 0 and
        // 100 are refused.
        if (number.size() > 2 || std::stoi(number) < 1 || std::stoi(number) > kMostCopies)
          return value + " is not in 1 to " + std::to_string(kMostCopies);
        // Hands the shortened number on to the option's callback, which converts it again.
        value = number;
        return std::string();
      },
      "", "copies");
}

// byDefault is only the text help shows. Without --copies the callback does not run and copies
// keeps the value it was initialised with, so the two have to agree. The callback holds a
// reference to copies, which must therefore outlive the parse.
void addCopies(CLI::App* command, int& copies, const char* byDefault = "all") {
  command
      ->add_option_function<std::string>(
          "--copies",
          [&copies](const std::string& value) {
            // The validator has already run here, so the value is either all or a number from 1 to
            // 99, and std::stoi cannot fail.
            copies = value == "all" ? kAllCores : std::stoi(value);
          },
          "Copies side by side, each with its own log number: a number, or all for one per online core")
      ->type_name("N|all")
      ->default_str(byDefault)
      ->transform(copiesValue());
}

void addCommon(CLI::App* command, Request& request) {
  // The order matters: the transform tidies the text before Range reads it, so 010 is judged as
  // 10. Range also refuses 0 and numbers too large for an int. capture_default_str copies the
  // member's value at this moment into the help, so defaults must be set before the options are
  // added.
  command->add_option("--interval", request.interval, "Seconds between the monitor's and the throttling sampler's samples")
      ->type_name("SECONDS")
      ->capture_default_str()
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 3600));
  command->add_option("--out", request.out, "Results folder (made when missing): the programs' files and the reports")
      ->type_name("DIR")
      ->capture_default_str();
  command->add_option("--label", request.label, "The session's name in summary.json and in comparisons (default the results folder's name)")
      ->type_name("NAME");
  // Starts each program under an emulator named by its path (a cross build's tests): not for users.
  command->add_option("--launcher", request.launcher)->group("")->delimiter(' ');
}

void addBurnin(CLI::App* command, BurninSettings& settings) {
  command->add_option("--minutes", settings.minutes, "Minutes of burn-in, four passes of about 15 seconds a minute")
      ->type_name("N")
      ->capture_default_str()
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 10000));
  command->add_option("--program", settings.program, "The burn-in to run")
      ->type_name("emberfloat1|emberfloat2")
      ->capture_default_str()
      ->check(CLI::IsMember({"emberfloat1", "emberfloat2"}));
  // No default is captured here, since it depends on the program chosen; the help text names both
  // instead.
  command->add_option("--section", settings.section, "Kernel section: 1 (2 operations per word), 2 (8) or 3 (32); "
                                                       "default the program's own (emberfloat1 3, emberfloat2 2)")
      ->type_name("S")
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 3));
  // The upper bound of 500000 thousand words, at 4 bytes each, is 2 GB of data.
  command->add_option("--kwords", settings.kwords, "Data size in thousands of 4-byte words (default 3.2)")
      ->type_name("K")
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 500000));
}

void addMemory(CLI::App* command, MemorySettings& settings) {
  // The bound is in KBytes: 4 * 1024 * 1024 of them are 4 GB.
  command->add_option("--kbytes", settings.kbytes, "Data area of each copy in KBytes: sized to a cache level or to RAM")
      ->type_name("K")
      ->capture_default_str()
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 4 * 1024 * 1024));
  command->add_option("--seconds", settings.seconds, "Seconds per test; each copy runs twelve tests")
      ->type_name("S")
      ->capture_default_str()
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 100000));
}

// livloops takes at most 60 seconds per kernel.
void addLoopSeconds(CLI::App* command, int& seconds, const std::string& name) {
  // The time adds up over 24 kernels in three parts, 72 runs a copy: 5 seconds each make 6
  // minutes, and the limit of 60 makes 72 minutes. The option's name is a parameter because under
  // all the plain --seconds belongs to the memory stage.
  command->add_option(name, seconds, "Seconds per Livermore kernel; each copy runs 24 kernels in each of three parts")
      ->type_name("S")
      ->capture_default_str()
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 60));
}

void addStorage(CLI::App* command, StorageSettings& settings) {
  // storestress reads its folder as one word.
  const CLI::Validator oneWord(
      [](std::string& value) {
        return value.find_first_of(" \t\n") == std::string::npos ? std::string()
                                                                  : std::string("the folder's name may hold no blanks");
      },
      "", "one word");
  // Both conditions must hold: the folder has to exist already, unlike the one for --out, and its
  // name as typed may hold no blank.
  command->add_option("--folder", settings.folder, "Folder for the four data files of each copy (default the results folder)")
      ->type_name("DIR")
      ->check(CLI::ExistingDirectory & oneWord);
  command->add_option("--patterns", settings.patterns, "Patterns used, 64 KB blocks per repeat (default 164); "
                                                        "without --minutes it also scales the reading time")
      ->type_name("P")
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 164));
  // With the defaults a file is 164 x 16 x 64 KB = 164 MB, so the four files of one copy take 656
  // MB. Either factor scales the space needed in proportion.
  command->add_option("--repeats", settings.repeats, "Times the patterns are written into each file (default 16): "
                                                      "each file is patterns x repeats x 64 KB")
      ->type_name("R")
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 1000000));
  command->add_option("--minutes", settings.minutes, "Minimum minutes of the main reading phase (default 2)")
      ->type_name("M")
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 10000));
  command->add_option("--block-seconds", settings.blockSeconds, "Seconds each block is read in the repeat read (default 1)")
      ->type_name("S")
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 3600));
  command->add_flag("--cached", settings.cached, "Through the page cache instead of direct I/O");
}

void addOffScreen(CLI::App* command, GraphicsSettings& settings) {
  command->add_flag("--off-screen", settings.offScreen,
                    "Vistamark draws into a buffer of its window's size: no screen or X display needed "
                    "(Mesa's surfaceless platform)");
}

void addGraphics(CLI::App* command, GraphicsSettings& settings) {
  // The option is kept in a variable so that --benchmark can exclude it: giving both is a parse
  // error, while the default minutes do not count as given.
  CLI::Option* minutes =
      command->add_option("--minutes", settings.minutes, "Minutes of the reliability run: 15 tests on the heaviest scene")
          ->type_name("N")
          ->capture_default_str()
          ->transform(plainDecimal())
      ->check(CLI::Range(1, 10000));
  command->add_flag("--benchmark", settings.benchmark,
                    "The benchmark instead: 16 tests of 10 seconds, four scenes in four drawing modes")
      ->excludes(minutes);
  // The board's display layer holds no side of 32768 pixels or more.
  command->add_option("--width", settings.width, "Window width in pixels (default 1280)")
      ->type_name("W")
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 32767));
  command->add_option("--height", settings.height, "Window height in pixels (default 720)")
      ->type_name("H")
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 32767));
  addOffScreen(command, settings);
}

}  // namespace

// Request is declared before the app because the options and callbacks refer to its members until
// parsing is over. The result holds a copy, so nothing refers to the local one afterwards.
CommandLine readCommandLine(int argc, const char* const* argv) {
  Request request;
  CLI::App app{kDescription, "boardsuite"};
  // Exactly one subcommand is required, so a bare boardsuite is a parse error. With fallthrough
  // off, an option a subcommand does not know is refused and not tried on the main app; --version
  // therefore has to stand before any subcommand.
  app.require_subcommand(1, 1);
  app.fallthrough(false);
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
  // The "1" is the default that help shows; the number actually used comes from StorageSettings.
  addCopies(storage, request.storage.copies, "1");
  addCommon(storage, request);

  CLI::App* graphics = app.add_subcommand("graphics", "OpenGL ES load on the graphics processor, one copy (Vistamark)");
  addGraphics(graphics, request.graphics);
  addCommon(graphics, request);

  CLI::App* all = app.add_subcommand(
      "all", "burnin, memory, loops, storage (one copy), then graphics, with the monitor covering them all");
  // These options write to the same members as those of the single subcommands. That causes no
  // clash, since only one subcommand can be parsed in a run.
  all->add_option("--minutes", request.burnin.minutes, "Minutes of burn-in")
      ->type_name("N")
      ->capture_default_str()
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 10000));
  all->add_option("--seconds", request.memory.seconds, "Seconds per integer test (twelve tests)")
      ->type_name("S")
      ->capture_default_str()
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 100000));
  addLoopSeconds(all, request.loops.seconds, "--loop-seconds");
  all->add_option("--graphics-minutes", request.graphics.minutes, "Minutes of the graphics reliability run")
      ->type_name("N")
      ->capture_default_str()
      ->transform(plainDecimal())
      ->check(CLI::Range(1, 10000));
  addOffScreen(all, request.graphics);
  all->add_option_function<std::string>(
         "--copies",
         [&request](const std::string& value) {
           // One value sets three stages. Storage is left out and keeps its own default, and
           // graphics has no number of copies to set.
           request.burnin.copies = request.memory.copies = request.loops.copies =
               value == "all" ? kAllCores : std::stoi(value);
         },
         "Copies side by side in each stage: a number, or all for one per online core")
      ->type_name("N|all")
      ->default_str("all")
      ->transform(copiesValue());
  addCommon(all, request);

  // addCommon is not used, so --interval and --label are refused here; --out shares its member and
  // default with the sessions.
  CLI::App* compare = app.add_subcommand(
      "compare", "Sessions side by side: a table, compare.csv and compare.svg of their temperatures and clocks");
  compare->add_option("sessions", request.sessions, "Results folders of the sessions")->type_name("DIR")->required();
  compare->add_option("--out", request.out, "Folder for compare.svg and compare.csv (made when missing)")
      ->type_name("DIR")
      ->capture_default_str();

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& asked) {  // --help or --version
    // Success derives from ParseError, so its handler must come first or --help would be reported
    // as a bad option. app.exit writes the help of the subcommand asked about, or the version
    // line, into the buffer; its own return value is not used.
    std::ostringstream text;
    app.exit(asked, text, text);
    std::fputs(text.str().c_str(), stdout);
    return {std::nullopt, kSound};
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "boardsuite: %s\nRun boardsuite --help, or boardsuite COMMAND --help, for the options.\n",
                 error.what());
    // With no request set, the front-end returns this status at once, before it touches any
    // folder.
    return {std::nullopt, kNotMade};
  }
  // parsed() holds for just the one subcommand given, and its name is what the front-end later
  // compares to choose its path, such as "compare".
  for (CLI::App* command : {burnin, memory, loops, storage, graphics, all, compare}) {
    if (command->parsed()) request.command = command->get_name();
  }
  // The programs run in the results folder.
  if (!request.storage.folder.empty())
    request.storage.folder = std::filesystem::absolute(request.storage.folder).lexically_normal().string();
  // The status goes unread when a request is present; the session or comparison decides the exit
  // status.
  return {request, kSound};
}

}  // namespace boardsuite
