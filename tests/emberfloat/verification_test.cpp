// The word check itself: a word one step above or below the expected value, at the
// first or the last index, fails the pass and is listed with its place and values.
#include "verification.h"

#include <cmath>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace emberfloat;

constexpr int kWords = 21;
constexpr float kExpected = 0.910605907f;
const WordError kContext{kWords, 32, 5000, -1, 0, 0};

struct SpoiledWord {
  const char* name;
  int index;
  float toward;  // the spoiled word is the next float from kExpected toward this
};

void PrintTo(const SpoiledWord& c, std::ostream* out) { *out << c.name; }

class WordCheck : public ::testing::TestWithParam<SpoiledWord> {};

}  // namespace

TEST(WordCheck, AllWordsEqualPassAndListNothing) {
  const std::vector<float> x(kWords, kExpected);
  ErrorList list;
  EXPECT_TRUE(verifyWords(x.data(), kWords, kExpected, kContext, list));
  EXPECT_EQ(list.count, 0);
}

TEST_P(WordCheck, SpoiledWordFailsAndIsListed) {
  const SpoiledWord& c = GetParam();
  std::vector<float> x(kWords, kExpected);
  const float spoiled = std::nextafter(kExpected, c.toward);
  x[static_cast<std::size_t>(c.index)] = spoiled;

  ErrorList list;
  EXPECT_FALSE(verifyWords(x.data(), kWords, kExpected, kContext, list));
  ASSERT_EQ(list.count, 1);
  const WordError& e = list.entries[0];
  EXPECT_EQ(e.wordIndex, c.index);
  EXPECT_EQ(e.found, spoiled);
  EXPECT_EQ(e.expected, kExpected);
  EXPECT_EQ(e.dataSize, kWords);
  EXPECT_EQ(e.opsPerWord, 32);
  EXPECT_EQ(e.repeatPasses, 5000);
}

INSTANTIATE_TEST_SUITE_P(Words, WordCheck,
                         ::testing::Values(SpoiledWord{"FirstAbove", 0, 1.0f}, SpoiledWord{"FirstBelow", 0, 0.0f},
                                           SpoiledWord{"LastAbove", kWords - 1, 1.0f},
                                           SpoiledWord{"LastBelow", kWords - 1, 0.0f}),
                         [](const auto& info) { return std::string(info.param.name); });
