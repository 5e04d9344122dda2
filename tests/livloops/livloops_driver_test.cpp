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

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace livloops;

constexpr double kShortSecs = 0.01;
constexpr int kAttemptsForTest = 20;

// Whether text has the shape of pattern, character for character: '?' stands for any
// character, '~' for a character of a number (digit, blank, point, sign, exponent).
bool shaped(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool numeric = (c >= '0' && c <= '9') || std::strchr(" .+-e", c) != nullptr;
    if (pattern[i] == '?' || (pattern[i] == '~' && numeric)) continue;
    if (pattern[i] != c) return false;
  }
  return true;
}

bool startsShaped(const std::string& text, const std::string& pattern) {
  return shaped(text.substr(0, pattern.size()), pattern);
}

bool endsShaped(const std::string& text, const std::string& pattern) {
  return text.size() >= pattern.size() && shaped(text.substr(text.size() - pattern.size()), pattern);
}

std::string repeated(const std::string& piece, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += piece;
  return all;
}

const std::string kDate = "??? ??? ?? ??:??:?? ????";
const std::string kTitle = " " + std::string(53, '#') + "\n\n Livermore Loops Benchmark vfpv4 32 Bit via C++ " + kDate + "\n\n";
const std::string kMflops = " MFLOPS for 24 loops\n" + repeated("~~~~~~~", 12) + "\n" + repeated("~~~~~~~", 12) +
                            "\n\n Overall Ratings\n Maximum Average Geomean Harmean Minimum\n" +
                            repeated("~~~~~~~~", 5) + "\n\n";

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

class LivloopsRun : public TempDirTest {
 protected:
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
    resetRun(kShortSecs);
    reliability = 1;
    CaptureStdout capture;
    const int status = runTest(0, given);
    console = capture.finish();
    return status;
  }

  std::string console;
};

const char* const kBanner =
    "L.L.N.L. 'C' KERNELS: MFLOPS   P.C.  VERSION 4.0\n\n"
    "Optimisation  vfpv4 32 Bit\n\n";

const char* const kColumns =
    "Kernel       Floating Pt ops\n"
    "No  Passes E No    Total      Secs.  MFLOPS Span     Checksums          OK\n"
    "------------ -- ------------- ----- ------- ---- ---------------------- --\n";

// The result lines of the console, part by part: every checksum the standard value and
// every OK column that of a sound build.
void expectStandardResultLines(const std::string& console) {
  int seen = 0;
  for (const std::string& line : lines(console)) {
    int k, passes, reps, flops, span, ok, end = 0;
    double total, secs, mflops;
    char sum[32];
    if (line.size() != 74 || std::sscanf(line.c_str(), "%d %d x%d %d %lf %lf %lf %d %31s %d%n", &k, &passes, &reps,
                                         &flops, &total, &secs, &mflops, &span, sum, &ok, &end) != 10 ||
        end != 74)
      continue;
    const int p = seen / kKernels;
    ASSERT_LT(p, kParts);
    EXPECT_EQ(k, seen % kKernels + 1);
    EXPECT_EQ(passes, baseTable[p][k]);
    EXPECT_EQ(flops, static_cast<int>(flopsTable[k]));
    EXPECT_EQ(span, spanTable[p][k]);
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
  EXPECT_TRUE(startsShaped(console.substr(overhead), "\nOverhead for each loop ~~~~~~~~~~~~ seconds\n\n" +
                                                         std::string(42, '#') + "\nCalibrating part 1 of 3\n"));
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
                                  "                     Maximum   Rate~~~~~~~~ \n"
                                  "                     Average   Rate~~~~~~~~ \n"
                                  "                     Geometric Mean~~~~~~~~ \n"
                                  "                     Harmonic  Mean~~~~~~~~ \n"
                                  "                     Minimum   Rate~~~~~~~~ \n\n"
                                  "                     Do Span    167\n\n\n"));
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
    std::snprintf(start, sizeof start, "%2d ", k);
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i].size() == 74 && shown[i].rfind(start, 0) == 0) return i;
    return shown.size();
  };
  ASSERT_LT(at(24) + 1, shown.size());
  EXPECT_NE(shown[at(8) + 1], " ERRORS have occurred - see log file");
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
  EXPECT_GT(kernelSecs, as2.loopSecs[0][kKernels]);
  EXPECT_EQ(as2.passMult, 4);
  EXPECT_EQ(as2.calState, -kAttemptsForTest + 1);
}

TEST_F(LivloopsRun, UnopenableResultsFileWaitsForOneCharacter) {
  std::filesystem::create_directory(path("LoopsLog3.txt"));
  for (const std::string typed : {"", "xy"}) {
    EXPECT_EQ(run({"L", "3"}, typed), 0);
    EXPECT_EQ(console, std::string(kBanner) + " Cannot open results file LoopsLog3.txt\n\n Press Enter\n");
    EXPECT_EQ(unread(), typed.empty() ? "" : "y");
  }
}

}  // namespace
