#include "shell_command.h"

#include <cstdio>
#include <cstdlib>

namespace shell {

std::string quoted(const std::string& text) {
  bool safe = !text.empty();
  for (char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '.' || c == '_' || c == '-' || c == '+';
    safe = safe && plain;
  }
  if (safe) return text;
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

int run(const std::string& command) {
  std::fflush(stdout);
  return std::system(command.c_str());
}

}  // namespace shell
