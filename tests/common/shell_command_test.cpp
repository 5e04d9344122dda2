#include "shell_command.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

class ShellCommand : public TempDirTest {};

TEST_F(ShellCommand, QuotedTextReachesTheCommandAsOneWordUnchanged) {
  for (const std::string text : {"plain/path-1.txt", "two words", "it's", "$(echo no)", "semi;colon", "*"}) {
    ASSERT_EQ(shell::run("printf %s " + shell::quoted(text) + " > out.txt"), 0) << text;
    EXPECT_EQ(readFile("out.txt"), text);
  }
  EXPECT_EQ(shell::quoted("/usr/bin/vcgencmd"), "/usr/bin/vcgencmd");
}
