#include "sampling.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

class ReadNumber : public TempDirTest {};

TEST_F(ReadNumber, FirstNumberOrZero) {
  const std::pair<const char*, long long> cases[] = {
      {"600000\n", 600000}, {"1200000000\n1\n", 1200000000}, {"3000000000\n", 3000000000}, {"", 0}, {"temp\n", 0},
  };
  for (auto [content, value] : cases) {
    writeFile("n.txt", content);
    EXPECT_EQ(thermwatch::readNumber(path("n.txt").c_str()), value) << content;
  }
  EXPECT_EQ(thermwatch::readNumber(path("missing.txt").c_str()), 0);
}
