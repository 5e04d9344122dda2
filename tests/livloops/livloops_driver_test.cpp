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
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace livloops;

constexpr double kShortSecs = 0.01;

// Dates replaced by "DATE", so that whole texts can be compared.
std::string undated(const std::string& text) {
  static const std::regex date(R"(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4})");
  return std::regex_replace(text, date, "DATE");
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

class DriverRun : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    results::resetForTests();
    checksumSeam = nullptr;
  }
  void TearDown() override {
    checksumSeam = nullptr;
    if (input_ != nullptr) std::fclose(input_);
    TempDirTest::TearDown();
  }

  Seams seams(const std::string& typed = "") {
    writeFile("typed.txt", typed);
    input_ = std::fopen(path("typed.txt").c_str(), "r");
    return {input_, kShortSecs};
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

  std::string unread() {
    std::string rest;
    for (int c; (c = std::fgetc(input_)) != EOF;) rest += static_cast<char>(c);
    return rest;
  }

  std::string console;

 private:
  FILE* input_ = nullptr;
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
  static const std::regex result(R"((\d\d| \d) +(\d+) x +\d+ +(\d+) +\S+ +\S+ +\S+ +(\d+) +(\S+) +(\d+))");
  int seen = 0;
  for (const std::string& line : lines(console)) {
    std::smatch m;
    if (!std::regex_match(line, m, result)) continue;
    const int p = seen / kKernels;
    const int k = std::stoi(m[1]);
    ASSERT_LT(p, kParts);
    EXPECT_EQ(k, seen % kKernels + 1);
    EXPECT_EQ(std::stoi(m[2]), baseTable[p][k]);
    EXPECT_EQ(std::stoi(m[3]), static_cast<int>(flopsTable[k]));
    EXPECT_EQ(std::stoi(m[4]), spanTable[p][k]);
    EXPECT_EQ(" " + m[5].str(), sumText(standardSums[p][k])) << line;
    EXPECT_EQ(std::stoi(m[6]), livloops_test::kOkDigits[p][k]) << line;
    ++seen;
  }
  EXPECT_EQ(seen, kParts * kKernels);
}

TEST_F(DriverRun, DefaultRunShowsEveryPartAndEndsWithTheComparison) {
  ASSERT_EQ(run({}), 0);
  EXPECT_EQ(console.rfind(std::string(kBanner) + "Calculating outer loop overhead\n", 0), 0u) << console;
  EXPECT_TRUE(std::regex_search(console, std::regex(R"(\nOverhead for each loop +\S+ seconds\n\n#{42}\n)")));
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
  EXPECT_TRUE(std::regex_search(console, std::regex("\n                Overall\n\n"
                                                    "                Part 1 weight 1\n"
                                                    "                Part 2 weight 2\n"
                                                    "                Part 3 weight 1\n\n"
                                                    "                     Maximum   Rate[ \\d.]{8} \n"
                                                    "                     Average   Rate[ \\d.]{8} \n"
                                                    "                     Geometric Mean[ \\d.]{8} \n"
                                                    "                     Harmonic  Mean[ \\d.]{8} \n"
                                                    "                     Minimum   Rate[ \\d.]{8} \n\n"
                                                    "                     Do Span    167\n\n\n$")));

  const std::string number = "[ \\d.]{7}";
  std::string twelve;
  for (int i = 0; i < 12; ++i) twelve += number;
  EXPECT_TRUE(std::regex_match(undated(readFile("LoopsLog0.txt")),
                               std::regex(" #{53}\n\n"
                                          " Livermore Loops Benchmark vfpv4 32 Bit via C\\+\\+ DATE\n\n"
                                          " MFLOPS for 24 loops\n" +
                                          twelve + "\n" + twelve +
                                          "\n\n"
                                          " Overall Ratings\n"
                                          " Maximum Average Geomean Harmean Minimum\n"
                                          "[ \\d.]{40}\n\n"
                                          " Numeric results were as expected\n\n"
                                          "                      End of test DATE\n\n")))
      << readFile("LoopsLog0.txt");
}

TEST_F(DriverRun, ReliabilityRunAsExpected) {
  ASSERT_EQ(reliabilityRun(), 0);
  expectStandardResultLines(console);
  EXPECT_EQ(console.find("ERRORS"), std::string::npos);
  const std::string file = undated(readFile("LoopsLog0.txt"));
  EXPECT_TRUE(std::regex_search(file, std::regex("^ #{53}\n\n"
                                                 " Livermore Loops Benchmark vfpv4 32 Bit via C\\+\\+ DATE\n\n"
                                                 " Reliability test   0 seconds each loop x 24 x 3\n\n"
                                                 " Part 1 of 3 start at DATE\n\n"
                                                 " Part 2 of 3 start at DATE\n\n"
                                                 " Part 3 of 3 start at DATE\n\n"
                                                 " Numeric results were as expected\n\n"
                                                 " MFLOPS for 24 loops\n")))
      << file;
  EXPECT_EQ(file.find("Non-standard"), std::string::npos);
}

TEST_F(DriverRun, ReliabilityRunWithADifferentFirstRepetition) {
  checksumSeam = [](int p, int k, int, double& sum) {
    if (p == 1 && k == 5) sum += 1.0;
  };
  ASSERT_EQ(reliabilityRun(), 0);
  const std::string file = undated(readFile("LoopsLog0.txt"));
  EXPECT_NE(file.find(" Part 2 of 3 start at DATE\n\n"
                      " Section 2 Test  5 pass     1 Non-standard result was  4.689031939602207e+01 expected  "
                      "4.589031939602207e+01\n"
                      " Part 3 of 3 start at DATE\n\n"
                      "\n Numeric results were consistent with first\n\n"
                      " MFLOPS for 24 loops\n"),
            std::string::npos)
      << file;
  EXPECT_EQ(console.find("ERRORS"), std::string::npos);
}

// Later repetitions need more than one repetition per kernel, which a short target does
// not promise: part 3's measured run with three of them, then the summary.
TEST_F(DriverRun, ReliabilitySummaryAfterDifferingRepetitions) {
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
  const auto at = [&](int k) {
    for (std::size_t i = 0; i < shown.size(); ++i)
      if (shown[i].rfind(k < 10 ? " " + std::to_string(k) + " " : std::to_string(k) + " ", 0) == 0) return i;
    return shown.size();
  };
  ASSERT_LT(at(24) + 1, shown.size());
  EXPECT_NE(shown[at(8) + 1], " ERRORS have occurred - see log file");
  for (int k : {9, 10, 24}) EXPECT_EQ(shown[at(k) + 1], " ERRORS have occurred - see log file") << k;
  EXPECT_EQ(compareFail, 2);
  const std::string text = undated(file.text());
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

TEST_F(DriverRun, UnopenableResultsFileWaitsForOneCharacter) {
  std::filesystem::create_directory(path("LoopsLog3.txt"));
  for (const std::string typed : {"", "xy"}) {
    EXPECT_EQ(run({"L", "3"}, typed), 0);
    EXPECT_EQ(console, std::string(kBanner) + " Cannot open results file LoopsLog3.txt\n\n Press Enter\n");
    EXPECT_EQ(unread(), typed.empty() ? "" : "y");
  }
}

}  // namespace
