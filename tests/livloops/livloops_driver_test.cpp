// Whole runs of the driver in a fresh folder, made short by a target of 10 ms per kernel
// (which no option can give), and the summary of a reliability run with differences.
#include "capture_stdout.h"
#include "livloops_driver.h"
#include "livloops_fixtures.h"
#include "ratings.h"
#include "result_checks.h"
#include "results_file.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace livloops;

// Both ways of starting a run take this same target: `run` hands it over through the seams,
// `reliabilityRun` also through `resetRun`.
constexpr double kShortSecs = 0.01;
// Stored negated in `as2.calState`, which an attempt moves one step towards zero: -20 becomes -19.
constexpr int kAttemptsForTest = 20;

// The length of the number that printf's conversion conv with the given precision wrote
// at text[at] (sign, digits, the point and its digits, e's exponent), or 0 if none is there.
std::size_t numberAt(const std::string& text, std::size_t at, char conv, int precision) {
  // One cursor serves the whole number: `digits` moves it by reference, so each check below starts
  // where the last one stopped.
  std::size_t i = at;
  const auto digits = [&](std::size_t most) {
    std::size_t n = 0;
    for (; i < text.size() && n < most && std::isdigit(static_cast<unsigned char>(text[i])); ++i) ++n;
    return n;
  };
  if (i < text.size() && text[i] == '-') ++i;
  // An e conversion has exactly one digit before its point. In "12.5e+00" the cursor stops at the
  // 2, where the point is required, and the result is 0.
  if (digits(conv == 'e' ? 1 : std::string::npos) == 0) return 0;
  // With precision 0 printf writes no point, so "10003" is complete here, while precision 1
  // refuses it.
  if (conv != 'd' && precision > 0) {
    if (i >= text.size() || text[i] != '.') return 0;
    ++i;
    if (digits(precision) != static_cast<std::size_t>(precision)) return 0;
  }
  if (conv == 'e') {
    // The exponent needs a sign and at least two digits, as in e+07. A third digit is accepted
    // too.
    if (i + 1 >= text.size() || text[i] != 'e' || (text[i + 1] != '+' && text[i + 1] != '-')) return 0;
    i += 2;
    if (digits(std::string::npos) < 2) return 0;
  }
  return i - at;
}

// How much of text, from at, could be what printf wrote for format from f, or npos: '?'
// in the format stands for any one character (a date), and each conversion (%d, %f, %e
// with a width and precision) for a number right-aligned in its width, or wider with no
// padding where the number needs more (measured times and rates can grow). "%7.1|0f" is
// either precision, as the results file writes rates from ten thousand on.
std::size_t printedPrefix(const std::string& text, const std::string& format, std::size_t at = 0,
                          std::size_t f = 0) {
  for (; f < format.size(); ++f) {
    if (format[f] != '%') {
      // A '?' accepts any character, blanks included, but there must be one: text that ends early
      // fails.
      if (at >= text.size() || (format[f] != '?' && format[f] != text[at])) return std::string::npos;
      ++at;
      continue;
    }
    // Steps over the '%', '.' or '|' that f stands on, reads the digits after it and leaves f on
    // the next character. For "%7.1|0f" the three calls give 7, 1 and 0 and end on the f.
    const auto number = [&](int& value) {
      for (value = 0, ++f; std::isdigit(static_cast<unsigned char>(format[f])); ++f)
        value = value * 10 + (format[f] - '0');
    };
    // 6 is printf's own default precision; -1 means that the format offers no second one, and the
    // loop below skips it.
    int width = 0, precision = 6, otherPrecision = -1;
    number(width);
    if (format[f] == '.') number(precision);
    if (format[f] == '|') number(otherPrecision);
    while (format[f] == 'l') ++f;
    std::size_t pad = 0;
    while (at + pad < text.size() && text[at + pad] == ' ') ++pad;
    for (const int p : {precision, otherPrecision}) {
      if (p < 0) continue;
      const std::size_t digits = numberAt(text, at + pad, format[f], p);
      // Padded numbers must fill the width exactly, unpadded ones may exceed it. For %5.2f, "
      // 0.25" (1 + 4) and "123.45" (0 + 6) pass, but "  0.25" (2 + 4) does not.
      if (digits == 0 || (pad == 0 ? digits < static_cast<std::size_t>(width) : pad + digits != static_cast<std::size_t>(width)))
        continue;
      // The rest of the format is matched from here by recursion, so if it fails after the first
      // precision, the second still gets its turn from the same place.
      const std::size_t end = printedPrefix(text, format, at + pad + digits, f + 1);
      if (end != std::string::npos) return end;
    }
    return std::string::npos;
  }
  return at;
}

// The match has to use up the text to its last character; npos, the failure value, can't equal a
// string's size.
bool shaped(const std::string& text, const std::string& format) {
  return printedPrefix(text, format) == text.size();
}

bool startsShaped(const std::string& text, const std::string& format) {
  return printedPrefix(text, format) != std::string::npos;
}

// Figures may outgrow their columns, so the ending has no fixed length to cut off. Suffixes are
// tried from the last character back to the whole text, and empty text never matches.
bool endsShaped(const std::string& text, const std::string& format) {
  for (std::size_t from = text.size(); from-- > 0;)
    if (shaped(text.substr(from), format)) return true;
  return false;
}

std::string repeated(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

const std::string kDate = "??? ??? ?? ??:??:?? ????";
// Built from `kDate`, so it has to stay below it: namespace-scope strings in one file are
// initialised in the order they are defined.
const std::string kTitle = " " + std::string(53, '#') + "\n\n Livermore Loops Benchmark vfpv4 32 Bit via C++ " + kDate + "\n\n";
// The 24 rates come in two rows of twelve and may drop their decimal; the five overall ratings
// keep one decimal at any size.
const std::string kMflops = " MFLOPS for 24 loops\n" + repeated("%7.1|0f", 12) + "\n" + repeated("%7.1|0f", 12) +
                            "\n\n Overall Ratings\n Maximum Average Geomean Harmean Minimum\n" +
                            repeated("%8.1f", 5) + "\n\n";

// getline drops the newlines, and a newline at the very end adds no empty entry. Tests that count
// lines from the end rely on this.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

class LivloopsRun : public TempDirTest {
 protected:
  // The base class goes first here and last in `TearDown`, so the folder exists for as long as
  // this fixture is active. The seam is cleared at both ends, since it is a global that would
  // otherwise carry over to the next test.
  void SetUp() override {
    TempDirTest::SetUp();
    results::resetForTests();
    checksumSeam = nullptr;
  }
  void TearDown() override {
    checksumSeam = nullptr;
    TempDirTest::TearDown();
  }

  Seams seams(const std::string& typed = "") {
    return {typedInput(typed), kShortSecs};
  }

  int run(std::vector<const char*> args, const std::string& typed = "") {
    // The options start at argv[1], so the program's name has to fill argv[0]. No null pointer
    // closes the array; the count alone marks its end.
    args.insert(args.begin(), "livloops");
    const Seams given = seams(typed);
    CaptureStdout capture;
    const int status = runLivloops(static_cast<int>(args.size()), args.data(), given);
    console = capture.finish();
    return status;
  }

  // A reliability run as the S option starts it, with the short target.
  int reliabilityRun() {
    const Seams given = seams();
    // The reset starts the run's state over, so the reliability flag can only be set after it.
    resetRun(kShortSecs);
    reliability = 1;
    CaptureStdout capture;
    const int status = runTest(0, given);
    console = capture.finish();
    return status;
  }

  std::string console;
};

// Printed before the results file is opened, so even a run that stops at that file begins with it.
const char* const kBanner =
    "L.L.N.L. 'C' KERNELS: MFLOPS   P.C.  VERSION 4.0\n\n"
    "Optimisation  vfpv4 32 Bit\n\n";

const char* const kColumns =
    "Kernel       Floating Pt ops\n"
    "No  Passes E No    Total      Secs.  MFLOPS Span     Checksums          OK\n"
    "------------ -- ------------- ----- ------- ---- ---------------------- --\n";

// A kernel's result line: 74 columns, more where a measured figure needs them.
bool isResultLine(const std::string& line) {
  return shaped(line, "%2ld %3ld x%4ld %2ld %13.6e %5.2f%8.2f %4ld %22.15e %2ld");
}

// The result lines of the console, part by part: every checksum the standard value and
// every OK column that of a sound build.
void expectStandardResultLines(const std::string& console) {
  // Counts the result lines accepted so far, and part and kernel follow from it: with 24 seen, the
  // next line must be part index 1, kernel 1.
  int seen = 0;
  for (const std::string& line : lines(console)) {
    int k, passes, reps, flops, span, ok, end = 0;
    double total, secs, mflops;
    char sum[32];
    // The shape is checked first because sscanf ignores column widths. It returns 10 for the ten
    // values; %n is not counted.
    if (!isResultLine(line) || std::sscanf(line.c_str(), "%d %d x%d %d %lf %lf %lf %d %31s %d%n", &k, &passes,
                                           &reps, &flops, &total, &secs, &mflops, &span, sum, &ok, &end) != 10)
      continue;
    const int p = seen / kKernels;
    // A 73rd line would give part 3, beyond the tables, so the helper returns here before reading
    // them.
    ASSERT_LT(p, kParts);
    EXPECT_EQ(k, seen % kKernels + 1);
    EXPECT_EQ(passes, baseTable[p][k]);
    EXPECT_EQ(flops, static_cast<int>(flopsTable[k]));
    EXPECT_EQ(span, spanTable[p][k]);
    // The checksum is compared as text, digit for digit. %31s drops the padding, so the blank in
    // front of a positive value is put back.
    EXPECT_EQ(" " + std::string(sum), sumText(standardSums[p][k])) << line;
    EXPECT_EQ(ok, livloops_test::kOkDigits[p][k]) << line;
    ++seen;
  }
  EXPECT_EQ(seen, kParts * kKernels);
}

TEST_F(LivloopsRun, DefaultRunShowsEveryPartAndEndsWithTheComparison) {
  ASSERT_EQ(run({}), 0);
  EXPECT_EQ(console.rfind(std::string(kBanner) + "Calculating outer loop overhead\n", 0), 0u) << console;
  const std::size_t overhead = console.find("\nOverhead for each loop ");
  ASSERT_NE(overhead, std::string::npos);
  EXPECT_TRUE(startsShaped(console.substr(overhead), "\nOverhead for each loop %12.4e seconds\n\n" +
                                                         std::string(42, '#') + "\nCalibrating part 1 of 3\n"));
  // Average spans of the three parts. Weighted 1, 2 and 1 they give (471 + 180 + 19) / 4 = 167.5,
  // which the overall block shows as 167.
  const long spans[] = {471, 90, 19};
  for (int p = 0; p < kParts; ++p) {
    char part[400];
    std::snprintf(part, sizeof part, "Calibrating part %d of 3\n\nLoop count", p + 1);
    EXPECT_NE(console.find(part), std::string::npos) << part;
    std::snprintf(part, sizeof part, "\nLoops  200 x %2d x Passes\n\n%s", livloops_test::kPartBase[p], kColumns);
    EXPECT_NE(console.find(part), std::string::npos) << part;
    std::snprintf(part, sizeof part, " \n\n                     Do Span   %4ld\n\n", spans[p]);
    EXPECT_NE(console.find(part), std::string::npos) << part;
  }
  expectStandardResultLines(console);
  EXPECT_TRUE(endsShaped(console, "\n                Overall\n\n"
                                  "                Part 1 weight 1\n"
                                  "                Part 2 weight 2\n"
                                  "                Part 3 weight 1\n\n"
                                  "                     Maximum   Rate%8.2f \n"
                                  "                     Average   Rate%8.2f \n"
                                  "                     Geometric Mean%8.2f \n"
                                  "                     Harmonic  Mean%8.2f \n"
                                  "                     Minimum   Rate%8.2f \n\n"
                                  "                     Do Span    167\n\n\n"));
  // The whole file has to match, so nothing may be added or left out. Here the rates precede the
  // verdict on the results; in a reliability run they follow it.
  EXPECT_TRUE(shaped(readFile("LoopsLog0.txt"), kTitle + kMflops +
                                                    " Numeric results were as expected\n\n"
                                                    "                      End of test " +
                                                    kDate + "\n\n"))
      << readFile("LoopsLog0.txt");
}

TEST_F(LivloopsRun, ReliabilityRunAsExpected) {
  ASSERT_EQ(reliabilityRun(), 0);
  expectStandardResultLines(console);
  EXPECT_EQ(console.find("ERRORS"), std::string::npos);
  const std::string file = readFile("LoopsLog0.txt");
  // The 10 ms target shows as 0 because the heading prints whole seconds.
  EXPECT_TRUE(startsShaped(file, kTitle + " Reliability test   0 seconds each loop x 24 x 3\n\n" +
                                     " Part 1 of 3 start at " + kDate + "\n\n" +
                                     " Part 2 of 3 start at " + kDate + "\n\n" +
                                     " Part 3 of 3 start at " + kDate + "\n\n" +
                                     " Numeric results were as expected\n\n" + kMflops))
      << file;
  EXPECT_EQ(file.find("Non-standard"), std::string::npos);
}

TEST_F(LivloopsRun, ReliabilityRunWithADifferentFirstRepetition) {
  checksumSeam = [](int p, int k, int, double& sum) {
    // Every repetition is shifted alike, so only the first departs from the standard value (45.89
    // becomes 46.89) and later ones agree with it. That gives one log entry and no error on the
    // console.
    if (p == 1 && k == 5) sum += 1.0;
  };
  ASSERT_EQ(reliabilityRun(), 0);
  const std::string file = readFile("LoopsLog0.txt");
  EXPECT_NE(file.find("\n\n Section 2 Test  5 pass     1 Non-standard result was  4.689031939602207e+01 expected  "
                      "4.589031939602207e+01\n"
                      " Part 3 of 3 start at "),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("\n\n\n Numeric results were consistent with first\n\n MFLOPS for 24 loops\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(file.find("Section", file.find("Section") + 1), std::string::npos);
  EXPECT_EQ(console.find("ERRORS"), std::string::npos);
}

// Later repetitions need more than one repetition per kernel, which a short target does
// not promise: part 3's measured run with three of them, then the summary.
TEST_F(LivloopsRun, ReliabilitySummaryAfterDifferingRepetitions) {
  livloops_test::ResultsFile file;
  livloops_test::measuredPart(2, 3);
  reliability = 1;
  // Set after `measuredPart`, which clears the seam. Repetition 1 stays correct, so 2 and 3 each
  // differ from it and `compareFail` ends at 2.
  checksumSeam = [](int, int k, int r, double& sum) {
    if (k == 9 && r > 1) sum = -1.0;
  };
  CaptureStdout capture;
  measuredRun(2);
  writeSummary(overallRatings());
  const std::vector<std::string> shown = lines(capture.finish());
  // The result line of kernel k.
  const auto at = [&](int k) {
    char start[8];
    // The blank after the number keeps kernel 1 from matching the line of kernel 10.
    std::snprintf(start, sizeof start, "%2d ", k);
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (isResultLine(shown[i]) && shown[i].rfind(start, 0) == 0) return i;
    return shown.size();
  };
  // `at` returns the line count when it finds nothing, so this guards the index one past kernel
  // 24's line.
  ASSERT_LT(at(24) + 1, shown.size());
  EXPECT_NE(shown[at(8) + 1], " ERRORS have occurred - see log file");
  // Kernels 10 and 24 are correct themselves; the note stays on after every line once a difference
  // has been counted.
  for (int k : {9, 10, 24}) EXPECT_EQ(shown[at(k) + 1], " ERRORS have occurred - see log file") << k;
  EXPECT_EQ(compareFail, 2);
  const std::string text = file.text();
  EXPECT_EQ(text.rfind(" ERRORS - maximum of 5 reported per loop\n"
                       " Section 3 Test  9 pass     2 Different result was -1.000000000000000e+00 expected  "
                       "2.623968460874436e+03\n"
                       " Section 3 Test  9 pass     3 Different result was -1.000000000000000e+00 expected  "
                       "2.623968460874436e+03\n"
                       "\n MFLOPS for 24 loops\n",
                       0),
            0u)
      << text;
  EXPECT_EQ(shown[shown.size() - 2], " ERRORS have occurred - see log file");
}

// Each kernel restarts the shared stopwatch; the attempt's own seconds still span all 24.
TEST_F(LivloopsRun, CalibrationAttemptTimesAllItsKernels) {
  livloops_test::measuredPart(0);
  as2.passMult = 2;
  as2.calState = -kAttemptsForTest;
  const double attempt = calibrationAttempt(0);
  double kernelSecs = 0;
  for (int k = 1; k <= kKernels; ++k) kernelSecs += as2.loopSecs[0][k];
  EXPECT_GE(attempt, kernelSecs);
  // Shows that kernels before the last contributed time as well, without which the comparison
  // above would prove little.
  EXPECT_GT(kernelSecs, as2.loopSecs[0][kKernels]);
  EXPECT_EQ(as2.passMult, 4);
  EXPECT_EQ(as2.calState, -kAttemptsForTest + 1);
}

TEST_F(LivloopsRun, UnopenableResultsFileWaitsForOneCharacter) {
  // A folder of the same name makes opening the file fail.
  std::filesystem::create_directory(path("LoopsLog3.txt"));
  for (const std::string typed : {"", "xy"}) {
    EXPECT_EQ(run({"L", "3"}, typed), 0);
    EXPECT_EQ(console, std::string(kBanner) + " Cannot open results file LoopsLog3.txt\n\n Press Enter\n");
    // One character is taken from "xy" and y remains; with no input at all the wait still ends.
    EXPECT_EQ(unread(), typed.empty() ? "" : "y");
  }
}

}  // namespace
