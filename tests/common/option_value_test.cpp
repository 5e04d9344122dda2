/*
 * Tests the reading of a leading decimal number: trailing text is ignored (3abc gives 3), values
 * out of range stop at INT_MAX or INT_MIN, and no digits or null gives no value.
 */
#include "option_value.h"

#include <climits>
#include <gtest/gtest.h>

TEST(ReadDecimal, ReadsLikePercentDWithoutOverflow) {
  struct Case {
    const char* text;
    std::optional<int> value;
  };
  const Case cases[] = {
      {"12", 12},         {"-5", -5},          {"+4", 4},       {" 7", 7},
      {"3abc", 3},        {"0", 0},            {"x", std::nullopt}, {"", std::nullopt},
      {"-", std::nullopt}, {"99999999999", INT_MAX}, {"-99999999999", INT_MIN}, {nullptr, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(options::readDecimal(c.text), c.value) << (c.text ? c.text : "(null)");
}
