/*
 * Feeds answers of the firmware tool to the parsers for all rails, for one rail's volts and for
 * the core's volts, and checks what they read or refuse. The text comes from a scripted tool run
 * through the shell, from a stored fixture, or from strings built in the test. Several tests take
 * the stored rails answer, add, remove or replace a line, and work out the expected result from
 * that change. Two outcomes are kept apart: an answer refused as a whole, and one that is read but
 * lacks a power, an input or a core figure.
 */
#include "pmic_answers.h"
#include "power_bounds.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <string>

namespace {

using sensors::parseCoreVolts;
using sensors::parsePmicRails;
using sensors::parsePmicVolts;

const std::string kFirmware = std::string(SENSORS_FIXTURES) + "/firmware";

// What the scripted firmware tool of the given board prints for the query.
std::string ask(const std::string& board, const std::string& query) {
  // Single quotes keep a path with spaces in one piece, and the query stays outside them so that
  // the shell splits it into words. The board reaches the script as an environment variable set
  // for this one command.
  const std::string command = "SCRIPTED_BOARD='" + kFirmware + "/" + board + "' '" + kFirmware + "/scripted-vcgencmd' " + query;
  FILE* tool = popen(command.c_str(), "r");
  std::string text;
  // c is an int so that EOF differs from every byte value. If popen fails, the loop body never
  // runs and the answer is empty.
  for (int c; tool && (c = std::fgetc(tool)) != EOF;) text += static_cast<char>(c);
  if (tool) pclose(tool);
  return text;
}

std::string fixtureText(const std::string& name) {
  std::ifstream in(kFirmware + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(PmicAnswers, EachBoardsAnswers) {
  struct Case {
    const char* board;
    std::optional<double> watts;
    std::optional<double> inputVolts;  // from the rails and from the one-rail query alike
    std::optional<double> coreVolts;
  };
  const Case cases[] = {
      // Twelve rails' volts times amps; EXT5V_V and BATT_V pair with no current.
      {"pi5", 3.4711486298, 5.08, 0.88},
      // A Pi 4: no power-management chip to ask.
      {"pi4", std::nullopt, std::nullopt, 0.86},
      // No firmware answers at all (a PC).
      {"pc", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto rails = parsePmicRails(ask(c.board, sensors::kRailsQuery));
    EXPECT_EQ(rails.has_value(), c.watts.has_value()) << c.board;
    if (rails && c.watts) {
      EXPECT_NEAR(*rails->boardWatts, *c.watts, 1e-9) << c.board;
      EXPECT_EQ(rails->pairedRails, 12) << c.board;
      EXPECT_EQ(rails->inputVolts, c.inputVolts) << c.board;
      // The core's rail, as measure_volts core gives it to within the chip's reading.
      ASSERT_TRUE(rails->coreVolts) << c.board;
      // The two figures come from different queries and differ slightly: 0.880101 V from the rail
      // against 0.88 V here, a gap of about 0.0001.
      EXPECT_NEAR(*rails->coreVolts, *c.coreVolts, 0.001) << c.board;
    }
    EXPECT_EQ(parsePmicVolts(ask(c.board, sensors::kInputVoltsQuery), "EXT5V_V"), c.inputVolts) << c.board;
    EXPECT_EQ(parseCoreVolts(ask(c.board, sensors::kCoreVoltsQuery)), c.coreVolts) << c.board;
  }
}

TEST(PmicAnswers, RailWithoutItsPairIsLeftOut) {
  std::string answer = fixtureText("pi5/pmic_read_adc.txt");
  const std::string hdmiVolts = "       HDMI_V volt(23)=5.14822800V\n";
  // The line must match the fixture byte for byte: if find fails, erase throws out_of_range and
  // the test ends there.
  answer.erase(answer.find(hdmiVolts), hdmiVolts.size());
  const auto rails = parsePmicRails(answer);
  ASSERT_TRUE(rails);
  EXPECT_EQ(rails->pairedRails, 11);
  // HDMI_A is left without volts, so its 0.02198 A times 5.148228 V, about 0.11316 W, drops out
  // and about 3.35799 W remain.
  EXPECT_NEAR(*rails->boardWatts, 3.4711486298 - 0.02198 * 5.148228, 1e-9);
  EXPECT_EQ(rails->inputVolts, 5.08);

  // With no pair at all the answer is still read: the power is absent rather than 0, and the input
  // volts are kept.
  const auto unpaired = parsePmicRails("       HDMI_A current(22)=0.02198000A\n      EXT5V_V volt(24)=5.08000000V\n");
  ASSERT_TRUE(unpaired);
  EXPECT_EQ(unpaired->boardWatts, std::nullopt);
  EXPECT_EQ(unpaired->inputVolts, 5.08);
  EXPECT_EQ(unpaired->coreVolts, std::nullopt) << "no VDD_CORE_V line";
}

TEST(PmicAnswers, HostileAnswersReadAsNone) {
  const std::string rails = fixtureText("pi5/pmic_read_adc.txt");
  const std::string core = "   VDD_CORE_A current(7)=2.67140000A\n";
  const std::string input = "      EXT5V_V volt(24)=5.08000000V\n";
  struct Case {
    const char* name;
    std::string rails;  // the whole answer with something spoilt
    std::string input;  // the one-rail answer
    std::string core;   // measure_volts core's
  };
  // One bad line must refuse the whole answer, however many good ones surround it. The strings
  // with a NUL are given a length, since a conversion from a plain literal would stop at the NUL.
  // Their literals are split after \0 because \0 followed by 00 would read as a single octal
  // escape.
  const Case cases[] = {
      {"empty", "", "", ""},
      {"refused", "error=2 error_msg=\"Command not registered\"\n", "error=2 error_msg=\"Command not registered\"\n",
       "error=2 error_msg=\"Command not registered\"\n"},
      {"NUL byte", rails + std::string("\0", 1), std::string("      EXT5V_V volt(24)=5.0\0" "8V\n", 30),
       std::string("volt=0.88\0" "00V\n", 15)},
      {"nan", rails + "      HDMI2_A current(9)=nanA\n", "      EXT5V_V volt(24)=nanV\n", "volt=nanV\n"},
      {"infinity", rails + "      HDMI2_A current(9)=infA\n", "      EXT5V_V volt(24)=infV\n", "volt=infV\n"},
      {"exponent", rails + "      HDMI2_A current(9)=1e2A\n", "      EXT5V_V volt(24)=5e0V\n", "volt=8.8e-1V\n"},
      {"absurd", rails + "      HDMI2_A current(9)=4000.0A\n", "      EXT5V_V volt(24)=500.00000000V\n",
       "volt=88.0000V\n"},
      {"negative", rails + "      HDMI2_A current(9)=-1.0A\n", "      EXT5V_V volt(24)=-5.08000000V\n",
       "volt=-0.8800V\n"},
      {"junk line", rails + "over-current!\n", input + "junk\n", "volt=0.8800V\njunk\n"},
      {"blank line within", core + "\n" + rails, input + "\n" + input, "volt=0.8800V\n\n"},
      {"wrong unit", core + rails, "      EXT5V_V volt(24)=5.08000000A\n", "volt=0.8800A\n"},
      {"rail said twice", core + rails, input + input, "volt=0.8800Vvolt=0.8800V\n"},
      {"other rail", rails + "  VDD_CORE_A volt(7)=0.8V\n", "       BATT_V volt(25)=0.00000000V\n", "temp=47.2'C\n"},
      {"no channel", rails + "  HDMI2_A current()=0.1A\n", "      EXT5V_V volt()=5.08000000V\n", "volt=V\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsePmicRails(c.rails), std::nullopt) << c.name;
    EXPECT_EQ(parsePmicVolts(c.input, "EXT5V_V"), std::nullopt) << c.name;
    EXPECT_EQ(parseCoreVolts(c.core), std::nullopt) << c.name;
  }
  // The unspoilt answers, for the contrast.
  EXPECT_TRUE(parsePmicRails(rails));
  EXPECT_EQ(parsePmicVolts(input, "EXT5V_V"), 5.08);
  EXPECT_EQ(parseCoreVolts("volt=0.8800V\n"), 0.88);
}

// Rails each within its own bounds may sum to no board's power: that reading's power is
// refused by the rule compare reads it back by, its input kept.
TEST(PmicAnswers, RailsSummingToNoBoardsPowerGiveNoPower) {
  // Builds count equal rails, all currents before all volts, so pairs must be found by name (R0_A
  // with R0_V) and not by adjacency. EXT5V_V has no current and adds nothing to the power.
  const auto rails = [](int count, const std::string& amps, const std::string& volts) {
    std::string answer;
    for (int i = 0; i < count; ++i) answer += "   R" + std::to_string(i) + "_A current(" + std::to_string(i) + ")=" + amps + "A\n";
    for (int i = 0; i < count; ++i) answer += "   R" + std::to_string(i) + "_V volt(" + std::to_string(i) + ")=" + volts + "V\n";
    return answer + "      EXT5V_V volt(99)=5.08000000V\n";
  };
  // Forty rails at 900 W make 36000 W, far over the limit. Eleven make 9900 W, so S at 10 A and 10
  // V reaches exactly 10000 W, which is still accepted, while 10.01 A gives 10000.1 W, which is
  // not.
  const struct {
    const char* name;
    std::string answer;
    std::optional<double> watts;
  } cases[] = {
      {"forty rails of 30 A at 30 V", rails(40, "30.00000000", "30.00000000"), std::nullopt},
      {"at the most", rails(11, "30.0", "30.0") + "    S_A current(98)=10.0A\n    S_V volt(97)=10.0V\n", 10000.0},
      {"just over", rails(11, "30.0", "30.0") + "    S_A current(98)=10.01A\n    S_V volt(97)=10.0V\n", std::nullopt},
      {"one rail of 30 A at 30 V", rails(1, "30.0", "30.0"), 900.0},
  };
  for (const auto& c : cases) {
    const auto read = parsePmicRails(c.answer);
    ASSERT_TRUE(read) << c.name;
    EXPECT_EQ(read->boardWatts, c.watts) << c.name;
    EXPECT_EQ(read->inputVolts, 5.08) << c.name;
    // An absent power is replaced by 36000, the first case's sum, so soundWatts has to refuse that
    // figure and accept each power the parser kept.
    EXPECT_EQ(sensors::soundWatts(read->boardWatts.value_or(36000)), c.watts.has_value()) << c.name;
  }
  for (const double volts : {0.0, 5.08, sensors::kMostSupplyVolts}) EXPECT_TRUE(sensors::soundSupplyVolts(volts));
  // NaN compares false with every bound, so a check that only looks for values outside the range
  // would let it through.
  for (const double volts : {-0.01, 100.01, std::numeric_limits<double>::infinity(), std::nan("")})
    EXPECT_FALSE(sensors::soundSupplyVolts(volts));
}

TEST(PmicAnswers, ShapesOfRailsAnswers) {
  const std::string rails = fixtureText("pi5/pmic_read_adc.txt");
  const std::string input = "      EXT5V_V volt(24)=5.08000000V\n";
  const std::string coreVolts = "   VDD_CORE_V volt(15)=0.88010100V\n";
  std::string withoutInput = rails, coreAtZero = rails;
  withoutInput.erase(withoutInput.find(input), input.size());
  // The core's current stays at 2.6714 A, so setting its volts to 0 takes 2.6714 times 0.880101,
  // about 2.3511 W, off the total and leaves about 1.1200 W. The pair still counts, hence 12.
  coreAtZero.replace(coreAtZero.find(coreVolts), coreVolts.size(), "   VDD_CORE_V volt(15)=0.00000000V\n");
  struct Case {
    const char* name;
    std::string answer;
    double watts;
    int paired;
    std::optional<double> inputVolts;
    std::optional<double> coreVolts;
  };
  const Case cases[] = {
      {"one pair", "   VDD_CORE_A current(7)=2.50000000A\n   VDD_CORE_V volt(15)=0.90000000V\n", 2.25, 1, std::nullopt,
       0.9},
      {"one pair and the input", "   VDD_CORE_A current(7)=2.50000000A\n" + input + "   VDD_CORE_V volt(15)=0.90000000V\n",
       2.25, 1, 5.08, 0.9},
      // The input is then asked for by name.
      {"no EXT5V_V", withoutInput, 3.4711486298, 12, std::nullopt, 0.880101},
      // A rail at 0 V draws nothing; the core at 0 V is no reading of it.
      {"core rail at 0 V", coreAtZero, 3.4711486298 - 2.6714 * 0.880101, 12, 5.08, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = parsePmicRails(c.answer);
    ASSERT_TRUE(parsed) << c.name;
    ASSERT_TRUE(parsed->boardWatts) << c.name;
    EXPECT_NEAR(*parsed->boardWatts, c.watts, 1e-9) << c.name;
    EXPECT_EQ(parsed->pairedRails, c.paired) << c.name;
    EXPECT_EQ(parsed->inputVolts, c.inputVolts) << c.name;
    EXPECT_EQ(parsed->coreVolts, c.coreVolts) << c.name;
  }
  // The one-value answer follows the same rule as the rail: 0 V is no reading of the core.
  EXPECT_EQ(parseCoreVolts("volt=0.0000V\n"), std::nullopt);
}

// The line a layout message quotes is the one not understood, not a sound first line.
TEST(PmicAnswers, TheLineNotUnderstood) {
  const std::string rails = fixtureText("pi5/pmic_read_adc.txt");
  const std::string first = rails.substr(0, rails.find('\n'));
  const std::string input = "      EXT5V_V volt(24)=5.08000000V";
  // The junk stands before the second EXT5V_V line, and the first line that can't be taken is the
  // one quoted.
  EXPECT_EQ(sensors::unreadLine(rails + "over-current!\n" + input + "\n"), "over-current!");
  // The quoted line keeps its leading spaces and loses its newline.
  EXPECT_EQ(sensors::unreadLine(input + "\n" + input + "\n"), input) << "a rail said again";
  EXPECT_EQ(sensors::unreadLine("junk\n"), "junk");
  EXPECT_EQ(sensors::unreadLine(""), "");
  // Every line read (the wrong rail for a one-rail question): the first.
  EXPECT_EQ(sensors::unreadLine(rails), first);
  // A long run of digits is a sound figure where its value is.
  EXPECT_EQ(parsePmicVolts("      EXT5V_V volt(24)=4.8000000000000000000000000V\n", "EXT5V_V"), 4.8);
  EXPECT_EQ(parseCoreVolts("volt=0.88000000000000000000000000V\n"), 0.88);
}
