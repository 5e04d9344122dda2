// Vistamark as the front-end runs it, and Vistamark.txt read back: the title, the
// reliability banner, one line per test with its frame rate, the End Time line. Its
// start-up failures are read from where it says them: the texture files' on its console,
// the display's (an assertion, then an abnormal end) on its standard error.
#include "programs/programs.h"

#include <cstdio>

namespace boardsuite {

namespace {

constexpr const char* kVistamarkTitle = " Vistamark 1.2, ";
constexpr int kReliabilityTests = 15;
constexpr int kBenchmarkTests = 16;
constexpr int kBenchmarkSeconds = 10;
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

struct FailedCheck {
  const char* condition;
  const char* meaning;
};

// The display set-up's checks, in the program's own condition texts.
constexpr FailedCheck kDisplayChecks[] = {
    {"state->display!=((EGLDisplay)0)", "EGL found no display"},
    {"((EGLBoolean)0) != result",
     "EGL would not initialise the display, choose a configuration or make the context current"},
    {"state->context!=((EGLContext)0)", "EGL gave no OpenGL ES 1.x context"},
    {"success >= 0", "the display's size could not be read"},
    {"state->surface != ((EGLSurface)0)", "no surface of the window's size could be made"},
};

}  // namespace

GraphicsShape graphicsShape(const GraphicsSettings& settings) {
  // R n: 15 tests of 4 n seconds, so that they last about n minutes.
  return {settings.benchmark ? kBenchmarkTests : kReliabilityTests,
          settings.benchmark ? kBenchmarkSeconds : 4 * settings.minutes, settings.width > 0 ? settings.width : kWidth,
          settings.height > 0 ? settings.height : kHeight};
}

ProgramRun graphicsRun(const GraphicsSettings& settings) {
  ProgramRun run;
  run.program = "Vistamark";
  run.label = "Vistamark";
  run.load = "graphics";
  if (!settings.benchmark) run.args = {"R", std::to_string(settings.minutes)};
  if (settings.width > 0) run.args.insert(run.args.end(), {"W", std::to_string(settings.width)});
  if (settings.height > 0) run.args.insert(run.args.end(), {"H", std::to_string(settings.height)});
  run.resultsFile = "Vistamark.txt";
  // Its last console line before the display is brought up; it lists no boot settings.
  run.readyText = " Start Time ";
  run.titleText = kVistamarkTitle;
  run.passesAsked = graphicsShape(settings).tests;
  // The reliability run draws one scene over and over; the benchmark a different one each test.
  run.passesDiffer = settings.benchmark;
  run.read = readVistamarkLog;
  run.readConsole = readVistamarkConsole;
  run.explainEnd = explainVistamarkEnd;
  return run;
}

ProgramResult readVistamarkLog(const std::string& text, int passesAsked) {
  ProgramResult result;
  result.unit = "FPS";
  const Lines lines = splitLines(lastRun(text, kVistamarkTitle));
  bool reliability = false;
  for (const std::string& line : lines.complete) {
    if (startsWith(line, kVistamarkTitle)) {
      result.started = true;
      continue;
    }
    int test = 0;
    double seconds = 0, fps = 0;
    if (startsWith(line, " Reliability Mode ")) {
      reliability = true;
    } else if (std::sscanf(line.c_str(), " Test %d %lf seconds, %lf FPS", &test, &seconds, &fps) == 3) {
      result.passes.push_back({seconds, fps, true});
    } else if (startsWith(line, "      End Time ")) {
      result.complete = true;
    }
  }
  result.passesExpected = passesAsked > 0 ? passesAsked : reliability ? kReliabilityTests : kBenchmarkTests;
  const std::string tests = std::to_string(result.passes.size()) + " of " + std::to_string(result.passesExpected);
  if (!result.started) {
    result.problems.push_back("no Vistamark title line");
  } else if (!result.complete) {
    result.problems.push_back("ends after test " + tests + ", without its End Time line" +
                              (lines.cutShort ? " (the last line is cut short)" : ""));
    result.endLineMissing = !lines.cutShort;
  } else if (static_cast<int>(result.passes.size()) != result.passesExpected) {
    result.problems.push_back("holds " + tests + " tests");
  }
  return result;
}

void readVistamarkConsole(const std::string& console, ProgramResult& result) {
  for (const std::string& line : splitLines(console).complete) {
    if (startsWith(line, " Cannot open file ") || startsWith(line, " Error reading ") ||
        startsWith(line, " Cannot allocate memory for texture"))
      result.problems.push_back("its console says: " + trimmed(line));
  }
}

std::string explainVistamarkEnd(const std::string& complaints) {
  const std::string opening = "init: Assertion `";
  const auto from = complaints.find(opening);
  if (from == std::string::npos) return "";
  const auto start = from + opening.size();
  const auto end = complaints.find("' failed", start);
  if (end == std::string::npos) return "";
  const std::string condition = complaints.substr(start, end - start);
  std::string said = "could not set up its display: the check `" + condition + "' failed";
  for (const FailedCheck& check : kDisplayChecks)
    if (condition == check.condition) said += std::string(" (") + check.meaning + ")";
  return said + "; it needs the board's screen, an X display (DISPLAY), or --off-screen";
}

}  // namespace boardsuite
