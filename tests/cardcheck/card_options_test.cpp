/*
 * Tests two layers of cardcheck's command line: parseSize alone, over a table of texts, and
 * readOptions on whole word lists, which the helper read() completes with a program name. A
 * reading holds options when the words are accepted. The accepting tests therefore assert the
 * options before using them and print the problem if they are absent, while the refusing test
 * wants no options and a problem that is not empty.
 */
#include "card_options.h"

#include <gtest/gtest.h>

namespace {

using cardcheck::parseSize;

struct SizeCase {
  const char* text;
  // Empty means the text is refused. "0" is an accepted size, so a refusal cannot be told by a
  // zero.
  std::optional<std::uint64_t> bytes;
};

// Units are powers of 1024, and the largest sizes sit on either side of 64 bits: 16777216T is 2^24
// times 2^40, which is 2^64 and one too many, while 16777215T still fits.
const SizeCase kSizes[] = {
    {"0", 0},
    {"4096", 4096},
    {"4K", 4096},
    {"4KiB", 4096},
    {"64M", 64ull << 20},
    {"64MiB", 64ull << 20},
    {"1G", 1ull << 30},
    {"3GiB", 3ull << 30},
    {"2T", 2ull << 40},
    {"2TiB", 2ull << 40},
    {"007", 7},
    {"18446744073709551615", 18446744073709551615ull},
    {"18446744073709551616", std::nullopt},
    {"16777216T", std::nullopt},
    {"16777215T", 16777215ull << 40},
    {"", std::nullopt},
    {"K", std::nullopt},
    {"-4K", std::nullopt},
    {"4 K", std::nullopt},
    {"4k", std::nullopt},
    {"4KB", std::nullopt},
    {"1.5G", std::nullopt},
    {"0x10", std::nullopt},
    {"4Kib", std::nullopt},
};

TEST(CardSize, Table) {
  for (const SizeCase& size : kSizes) EXPECT_EQ(parseSize(size.text), size.bytes) << size.text;
}

// Takes the words by value because the program's name goes in front, where argv[0] stands, and is
// counted with them. Unlike main's argv, no null pointer follows the last word, so the count alone
// marks the end.
cardcheck::ReadOptions read(std::vector<const char*> words) {
  words.insert(words.begin(), "cardcheck");
  return cardcheck::readOptions(static_cast<int>(words.size()), words.data());
}

TEST(CardCommandLine, Defaults) {
  const auto read_ = read({"--folder", "/"});
  ASSERT_TRUE(read_.options) << read_.problem;
  const auto& options = *read_.options;
  EXPECT_EQ(options.folder, "/");
  EXPECT_FALSE(options.speedOnly || options.fillOnly || options.keep);
  EXPECT_FALSE(options.fillLimit || options.margin);
  EXPECT_EQ(options.fileBytes, 1ull << 30);
  EXPECT_EQ(options.stepBytes, 1ull << 30);
  EXPECT_EQ(options.speedBytes, 1ull << 30);
  EXPECT_EQ(options.runSeconds, 10);
  EXPECT_EQ(options.runs, 3);
  EXPECT_EQ(options.progressSeconds, 5);
}

TEST(CardCommandLine, SizesAndFlags) {
  const auto read_ = read({"--folder", "/", "--fill-only", "--keep", "--fill-limit", "64M", "--file-size", "4M",
                           "--step-size", "8KiB", "--margin", "0", "--progress-seconds", "0.5", "--runs", "1"});
  ASSERT_TRUE(read_.options) << read_.problem;
  const auto& options = *read_.options;
  EXPECT_TRUE(options.fillOnly && options.keep);
  EXPECT_EQ(options.fillLimit, 64ull << 20);
  // A margin of 0 is a valid request, although a fill limit of 0 is refused below.
  EXPECT_EQ(options.margin, 0u);
  EXPECT_EQ(options.fileBytes, 4ull << 20);
  EXPECT_EQ(options.stepBytes, 8192u);
  // 0.5 has an exact binary form, so plain equality is enough here.
  EXPECT_EQ(options.progressSeconds, 0.5);
}

TEST(CardCommandLine, Refusals) {
  // From the third list on, each begins with the folder the tests above accept, so the refusal
  // must come from the words after it.
  const std::vector<std::vector<const char*>> refused = {
      {},
      {"--folder", "/no/such/folder"},
      {"--folder", "/", "--speed-only", "--fill-only"},
      {"--folder", "/", "--file-size", "1000"},
      {"--folder", "/", "--fill-limit", "0"},
      {"--folder", "/", "--fill-limit", "lots"},
      {"--folder", "/", "--progress-seconds", "0"},
      {"--folder", "/", "--run-seconds", "nan"},
      {"--folder", "/", "--runs", "0"},
      {"--folder", "/", "--frobnicate"},
  };
  for (const auto& words : refused) {
    const auto read_ = read(words);
    EXPECT_FALSE(read_.options) << testing::PrintToString(words);
    EXPECT_FALSE(read_.problem.empty());
  }
}

}  // namespace
