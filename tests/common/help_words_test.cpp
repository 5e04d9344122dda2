/*
 * Tests the answers to help and version requests given as the first word of a command line. A
 * helper runs the code against a temporary stream and returns both the status and the text
 * written, where an empty status means that the word was not answered. The last test uses a device
 * that refuses all data, to see the failure reported.
 */
#include "help_words.h"

#include "results_file.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "Usage: sample [X n]\n";

struct Answer {
  std::optional<int> status;
  std::string written;
};

Answer answerTo(std::vector<const char*> words) {
  // The program's name takes place 0, so an empty word list becomes an argument count of 1.
  words.insert(words.begin(), "sample");
  FILE* out = std::tmpfile();
  Answer answer{help::answer(static_cast<int>(words.size()), words.data(), "sample", kUsage, out), ""};
  // C requires repositioning between writing and reading one stream; this also brings the text out
  // of the buffer.
  std::rewind(out);
  char buffer[256];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) answer.written.append(buffer, n);
  std::fclose(out);
  return answer;
}

}  // namespace

TEST(HelpWords, OnlyTheExactFirstWordIsAnswered) {
  const std::string version = help::versionLine("sample") + "\n";
  struct Case {
    std::vector<const char*> words;
    std::optional<int> status;
    std::string written;
  };
  const Case cases[] = {
      {{"--help"}, 0, kUsage},
      {{"-h"}, 0, kUsage},
      {{"--version"}, 0, version},
      {{"--help", "S", "5"}, 0, kUsage},
      {{"-h", "--version"}, 0, kUsage},
      {{}, std::nullopt, ""},
      {{"S", "--help"}, std::nullopt, ""},
      {{"-H"}, std::nullopt, ""},
      {{"--HELP"}, std::nullopt, ""},
      {{"--helpme"}, std::nullopt, ""},
      {{"-help"}, std::nullopt, ""},
      {{"--h"}, std::nullopt, ""},
      {{"-hx"}, std::nullopt, ""},
      {{"--version=1"}, std::nullopt, ""},
      {{"-v"}, std::nullopt, ""},
      {{""}, std::nullopt, ""},
  };
  for (const Case& c : cases) {
    const Answer answer = answerTo(c.words);
    const char* first = c.words.empty() ? "(none)" : c.words[0];
    EXPECT_EQ(answer.status, c.status) << first;
    EXPECT_EQ(answer.written, c.written) << first;
  }
}

TEST(HelpWords, VersionIsTheSuitesInOneForm) {
  EXPECT_EQ(help::versionLine("livloops"), std::string("livloops (boardsuite) ") + SUITE_VERSION_FOR_TESTS);
}

TEST(HelpWords, AnUnwritableOutputIsSaidAndFails) {
  FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  const char* words[] = {"sample", "--help"};
  testing::internal::CaptureStderr();
  // The short text fits in the stream's buffer, so the error shows only on a flush; that has to
  // happen inside this call, as the file is closed after the message is collected.
  const std::optional<int> status = help::answer(2, words, "sample", kUsage, full);
  const std::string said = testing::internal::GetCapturedStderr();
  std::fclose(full);
  EXPECT_EQ(status, results::kWriteFailed);
  EXPECT_EQ(said, "sample: cannot write standard output: No space left on device\n");
}
