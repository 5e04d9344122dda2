// The console's side of the live status, on a real terminal (a pty of a set width) and
// on a file standing for a pipe.
#include "session/live_status.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>

using namespace boardsuite;

namespace {

StatusView at(double elapsed) {
  StatusView view;
  view.phase = "load";
  view.stage = "memory";
  view.stageNumber = 1;
  view.stageCount = 1;
  view.elapsed = elapsed;
  view.remaining = 100;
  view.celsius = 50;
  view.armMHz = 1500;
  return view;
}

// What the console wrote to a file.
std::string written(FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  return text;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t from = text.find(part); from != std::string::npos; from = text.find(part, from + 1)) ++found;
  return found;
}

}  // namespace

TEST(StatusConsole, PlainLineOnceAfterAPause) {
  FILE* pipe = std::tmpfile();
  ASSERT_NE(pipe, nullptr);
  StatusConsole console(StatusConsole::Mode::plain, 2, pipe);
  for (double second : {0.0, 1.0, 2.0, 3.0, 4.0}) console.show(at(second));
  EXPECT_EQ(count(written(pipe), "\n"), 2u) << "at 2 s and 4 s";
  // Stopped (Ctrl-Z) for a minute: one line for the missed ones, then every 2 s again.
  std::fseek(pipe, 0, SEEK_END);
  console.show(at(64));
  console.show(at(65));
  EXPECT_EQ(count(written(pipe), "\n"), 3u);
  std::fseek(pipe, 0, SEEK_END);
  console.show(at(66));
  EXPECT_EQ(count(written(pipe), "\n"), 4u);
  EXPECT_EQ(written(pipe).find('\r'), std::string::npos);
  std::fclose(pipe);
}

TEST(StatusConsole, SayOnTerminalErasesTheStatusFirst) {
  FILE* screen = std::tmpfile();
  ASSERT_NE(screen, nullptr);
  StatusConsole console(StatusConsole::Mode::terminal, 2, screen);
  console.show(at(1));
  const std::string status = written(screen);
  std::fseek(screen, 0, SEEK_END);
  console.say(" intstress L1 reported: wrong word");
  // Taken away, the line said, the status written again below it.
  EXPECT_EQ(written(screen), status + "\r\033[K intstress L1 reported: wrong word\n" + statusLine(at(1)));
  std::fclose(screen);
}

// What the console shows of the view on a terminal of so many columns.
std::string shownOn(std::size_t columns, const StatusView& view) {
  int main = -1, terminal = -1;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  if (openpty(&main, &terminal, nullptr, nullptr, &size) != 0) return "no pty";
  termios raw{};
  tcgetattr(terminal, &raw);
  cfmakeraw(&raw);
  tcsetattr(terminal, TCSANOW, &raw);
  FILE* stream = fdopen(terminal, "w");
  if (stream == nullptr) return "no stream";
  StatusConsole console(StatusConsole::Mode::terminal, 2, stream);
  console.show(view);
  std::fclose(stream);
  std::string shown;
  char chunk[4096];
  fcntl(main, F_SETFL, O_NONBLOCK);
  for (ssize_t got; (got = read(main, chunk, sizeof chunk)) > 0;) shown.append(chunk, static_cast<std::size_t>(got));
  close(main);
  return shown;
}

TEST(StatusConsole, LineAsWideAsTheTerminalIsShortened) {
  const std::string line = statusLine(at(1));
  const struct {
    std::size_t columns;
    std::size_t shown;
  } cases[] = {{line.size() + 1, line.size()}, {line.size(), line.size() - 1}, {line.size() - 5, line.size() - 6}};
  for (const auto& c : cases) {
    // A last column filled would wrap, and the next line would not replace this one.
    EXPECT_EQ(shownOn(c.columns, at(1)), "\r\033[K" + line.substr(0, c.shown)) << c.columns << " columns";
  }
}

// A mix: each load's speed, its units left out where the terminal cannot hold them.
TEST(StatusConsole, EachLoadsSpeedInAMix) {
  StatusView mix = at(1);
  mix.stage = "mix";
  mix.loads = {{"burnin", 4210.4, "MFLOPS"}, {"memory", 3100, "MB/s"}, {"storage", 45.2, "MB/s"}, {"graphics", 30, "FPS"}};
  const std::string full = statusLine(mix);
  EXPECT_EQ(full, " mix (1 of 1)  0:01 elapsed  1:40 left  50.0 C  1500 MHz  throttling not available  "
                  "cpu 4210 MFLOPS  mem 3100 MB/s  disk 45 MB/s  gpu 30 FPS");
  const std::string compact = statusLine(mix, true);
  EXPECT_EQ(compact, " mix (1 of 1)  0:01 elapsed  1:40 left  50.0 C  1500 MHz  throttling not available  "
                     "cpu 4210  mem 3100  disk 45  gpu 30");
  EXPECT_EQ(shownOn(full.size() + 1, mix), "\r\033[K" + full);
  EXPECT_EQ(shownOn(full.size(), mix), "\r\033[K" + compact);
  EXPECT_EQ(shownOn(40, mix), "\r\033[K" + compact.substr(0, 39));
}
