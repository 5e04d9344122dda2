// The console's side of the live status, on a real terminal (a pty of a set width) and
// on a file standing for a pipe.
#include "session/live_status.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <pty.h>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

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
  EXPECT_EQ(shownOn(line.size() + 1, at(1)), "\r\033[K" + line);
  // A last column filled would wrap, and the next line would not replace this one: the
  // time elapsed goes first, whole.
  EXPECT_EQ(shownOn(line.size(), at(1)),
            "\r\033[K memory (1 of 1)  1:40 left  50.0 C  1500 MHz  throttling not available");
  // A terminal that gives no width is given the whole line; one too narrow for the stage's
  // name an empty one.
  EXPECT_EQ(shownOn(0, at(1)), "\r\033[K" + line);
  EXPECT_EQ(shownOn(7, at(1)), "\r\033[K");
  EXPECT_EQ(shownOn(8, at(1)), "\r\033[K memory");
}

namespace {

// A part of the status line as a person reads it, and how long it is kept: the lower the
// rank the longer.
struct Part {
  std::string text;
  int rank;
};

enum : int {
  kStage, kLeft, kCelsius, kClock, kVolts, kWatts, kWords, kCpu, kMem, kDisk, kGpu, kUnit, kFan, kNumber, kElapsed
};

struct State {
  const char* name;
  StatusView view;
  std::vector<Part> parts;  // in the line's order
};

StatusView mixAt(std::vector<LoadSpeed> loads) {
  StatusView view = at(1);
  view.stage = "mix";
  putSpeeds(view, loads);
  return view;
}

const std::vector<LoadSpeed> kFourLoads = {
    {"burnin", 4210.4, "MFLOPS"}, {"memory", 3100, "MB/s"}, {"storage", 45.2, "MB/s"}, {"graphics", 30, "FPS"}};

std::vector<State> states() {
  const std::vector<Part> head = {{"mix", kStage},     {"(1 of 1)", kNumber}, {"0:01 elapsed", kElapsed},
                                  {"1:40 left", kLeft}, {"50.0 C", kCelsius},  {"1500 MHz", kClock}};
  const std::vector<Part> fourLoads = {{"cpu 4210", kCpu}, {"MFLOPS", kUnit}, {"mem 3100", kMem}, {"MB/s", kUnit},
                                       {"disk 45", kDisk}, {"MB/s", kUnit},   {"gpu 30", kGpu},   {"FPS", kUnit}};
  const auto with = [&](std::vector<Part> middle, const std::vector<Part>& loads) {
    middle.insert(middle.begin(), head.begin(), head.end());
    middle.insert(middle.end(), loads.begin(), loads.end());
    return middle;
  };
  std::vector<State> all;
  StatusView dip = mixAt(kFourLoads);
  dip.throttlingMeasured = true;
  dip.throttle = 0x50005u;
  dip.inputVolts = 4.62;
  dip.boardWatts = 9.44;
  dip.fanRpm = 2980;
  all.push_back({"dip", dip,
                 with({{"under-voltage, throttled", kWords}, {"4.62 V", kVolts}, {"9.4 W", kWatts}, {"2980 rpm", kFan}},
                      fourLoads)});
  StatusView steady = dip;
  steady.throttle = 0x50000u;
  steady.inputVolts = 5.08;
  all.push_back({"four loads", steady,
                 with({{"ok", kWords}, {"5.08 V", kVolts}, {"9.4 W", kWatts}, {"2980 rpm", kFan}}, fourLoads)});
  // The others have ended: the one left keeps its name.
  StatusView lone = mixAt({{"graphics", 31.4, "FPS"}});
  lone.throttlingMeasured = true;
  lone.throttle = 0;
  lone.inputVolts = 5.02;
  lone.boardWatts = 8.1;
  all.push_back({"one load left", lone,
                 with({{"ok", kWords}, {"5.02 V", kVolts}, {"8.1 W", kWatts}}, {{"gpu 31", kCpu}, {"FPS", kUnit}})});
  // A PC: no supply readings, no flags.
  all.push_back({"no supply", mixAt(kFourLoads), with({{"throttling not available", kWords}}, fourLoads)});
  return all;
}

// Which of the parts the line is made of, each whole and in order; empty when the line
// holds anything else (a part cut, a word of its own).
std::optional<std::vector<bool>> wholeParts(const std::string& line, const std::vector<Part>& parts) {
  std::vector<bool> shown(parts.size(), false);
  std::size_t at = 0;
  const auto spaces = [&] {
    while (at < line.size() && line[at] == ' ') ++at;
  };
  spaces();
  for (std::size_t i = 0; i < parts.size() && at < line.size(); ++i) {
    const std::string& text = parts[i].text;
    if (line.compare(at, text.size(), text) != 0) continue;
    if (at + text.size() < line.size() && line[at + text.size()] != ' ') continue;
    shown[i] = true;
    at += text.size();
    spaces();
  }
  if (at != line.size()) return std::nullopt;
  return shown;
}

}  // namespace

// The line a terminal of each width shows: never past its last column but one, every part
// whole, the parts least wanted left out first, the supply kept as long as anything below it.
TEST(StatusConsole, ShortenedByLeavingOutWholeParts) {
  for (const State& state : states()) {
    for (const std::size_t columns : {120u, 80u, 60u, 40u}) {
      const std::string shown = shownOn(columns, state.view);
      ASSERT_TRUE(shown.starts_with("\r\033[K")) << shown;
      const std::string line = shown.substr(4);
      const std::string where = std::string(state.name) + ", " + std::to_string(columns) + " columns: '" + line + "'";
      EXPECT_LT(line.size(), columns) << where;
      const auto whole = wholeParts(line, state.parts);
      ASSERT_TRUE(whole) << where;
      int highest = -1;
      for (std::size_t i = 0; i < whole->size(); ++i)
        if ((*whole)[i]) highest = std::max(highest, state.parts[i].rank);
      for (std::size_t i = 0; i < whole->size(); ++i) {
        if (state.parts[i].rank <= highest) {
          EXPECT_TRUE((*whole)[i]) << state.parts[i].text << " left out; " << where;
        }
        if (state.parts[i].rank == kVolts || state.parts[i].rank == kWatts) {
          EXPECT_TRUE((*whole)[i] || highest < state.parts[i].rank) << "the supply outlasts the rest; " << where;
        }
      }
      EXPECT_EQ(line.find("  31"), std::string::npos) << "a speed without its load's name; " << where;
    }
  }
}

// What an 80-column terminal shows of each, and of the whole line where there is room.
TEST(StatusConsole, EightyColumns) {
  const std::vector<State> all = states();
  const std::vector<std::string> expected = {
      " mix  1:40 left  50.0 C  1500 MHz  under-voltage, throttled  4.62 V 9.4 W",
      " mix  1:40 left  50.0 C  1500 MHz  ok  5.08 V 9.4 W  cpu 4210  mem 3100",
      " mix (1 of 1)  1:40 left  50.0 C  1500 MHz  ok  5.02 V 8.1 W  gpu 31 FPS",
      " mix  1:40 left  50.0 C  1500 MHz  throttling not available  cpu 4210  mem 3100",
  };
  for (std::size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(shownOn(80, all[i].view), "\r\033[K" + expected[i]) << all[i].name;
  EXPECT_EQ(statusLine(all[0].view),
            " mix (1 of 1)  0:01 elapsed  1:40 left  50.0 C  1500 MHz  under-voltage, throttled  "
            "4.62 V 9.4 W 2980 rpm  cpu 4210 MFLOPS  mem 3100 MB/s  disk 45 MB/s  gpu 30 FPS");
  EXPECT_EQ(statusLine(all[2].view),
            " mix (1 of 1)  0:01 elapsed  1:40 left  50.0 C  1500 MHz  ok  5.02 V 8.1 W  gpu 31 FPS");
}

// A stage of one load's own shows its speed alone; a mix names each load, the last one too.
TEST(StatusConsole, SpeedsByLoad) {
  StatusView memory = at(1);
  putSpeeds(memory, {{"memory", 2950.4, "MB/s"}});
  EXPECT_TRUE(statusLine(memory).ends_with("  throttling not available  2950 MB/s")) << statusLine(memory);
  EXPECT_TRUE(statusLine(mixAt({{"memory", 2950.4, "MB/s"}})).ends_with("  throttling not available  mem 2950 MB/s"));
  EXPECT_TRUE(statusLine(mixAt({})).ends_with("  throttling not available"));
}

// A card check shows its phase, the gigabytes done, its speed; its phase and bytes outlast
// the temperature and the clock on a narrow terminal.
TEST(StatusConsole, CardCheck) {
  StatusView view;
  view.phase = "load";
  view.stage = "card";
  view.stageNumber = view.stageCount = 1;
  view.elapsed = 10;
  view.remaining = 100;
  view.celsius = 50;
  view.armMHz = 1500;
  view.card = CardView{"fill write", 1070000000, 2150000000, 21.3};
  EXPECT_EQ(statusLine(view), " card (1 of 1)  0:10 elapsed  1:40 left  50.0 C  1500 MHz  throttling not available  "
                              "fill write 1.07/2.15 GB 21.3 MB/s");
  EXPECT_EQ(statusLine(view, 45), " card  1:40 left  fill write 1.07/2.15 GB");
  view.card = CardView{"speeds", 0, 0, 0};
  EXPECT_TRUE(statusLine(view).ends_with("  throttling not available  speeds")) << statusLine(view);
}
