// The text helpers every report shares: long lines whole, and text from outside made
// well-formed UTF-8 before it reaches JSON, SVG or the metrics.
#include <gtest/gtest.h>

#include <string>

#include "programs/result_text.h"

namespace boardsuite {
namespace {

TEST(AppendfText, LongLineKeptWhole) {
  // At 5000 characters the label outgrows any small fixed format buffer, so a helper that cut its
  // output would lose the tail and " end". The text already in the string must stay in front.
  const std::string label(5000, 'x');
  std::string text = "# HELP ";
  appendf(text, "%s end\n", label.c_str());
  EXPECT_EQ(text, "# HELP " + label + " end\n");
}

TEST(Utf8Text, ValidAndReplaced) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  // Bad input gets one U+FFFD per byte, not one per sequence: the cut E2 82 gives two, the
  // surrogate ED A0 80 three. The nul case passes its length, 8, since a plain literal would end
  // at "nul".
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA5"},
      {"\xFF\xFE bad", bad + bad + " bad"},
      {"cut \xE2\x82", "cut " + bad + bad},
      {"overlong \xC0\xAF", "overlong " + bad + bad},
      {"surrogate \xED\xA0\x80", "surrogate " + bad + bad + bad},
      {"past max \xF4\x90\x80\x80", "past max " + bad + bad + bad + bad},
      {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(validUtf8(c.in), c.out) << c.in;
    // Text counts as valid exactly when the repair leaves it unchanged, so the table needs no
    // separate flag.
    EXPECT_EQ(isValidUtf8(c.in), c.in == c.out) << c.in;
    EXPECT_TRUE(isValidUtf8(validUtf8(c.in))) << c.in;
  }
}

TEST(PassSpeedText, ADecimalBelowTen) {
  // The decimal goes by the rounded value: 9.94 keeps it as "9.9", but 9.96 would round to 10.0
  // and so reads "10". Exact zero is "0", while 0.04 still shows "0.0".
  const std::pair<double, const char*> cases[] = {{0.29, "0.3"}, {0.04, "0.0"}, {0, "0"},   {9.94, "9.9"},
                                                  {9.96, "10"},  {31.4, "31"},  {703.6, "704"}};
  for (const auto& [speed, text] : cases) EXPECT_EQ(passSpeedText(speed), text) << speed;
}

}  // namespace
}  // namespace boardsuite
