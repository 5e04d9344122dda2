// The session starts its copies one after another, each once the one before has written
// its banner (to its results file, or to its console where the file cannot hold it), so
// that no two list the boot settings through the shared temporary file at once.
#include "session/run_session.h"
#include "temp_dir.h"

#include "../../support/child_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

using namespace boardsuite;

namespace {

class StaggeredStarts : public TempDirTest {
 protected:
  static Stage stage(const std::vector<std::string>& names, const std::string& where) {
    Stage stage{"fake", {}, 1};
    for (std::size_t i = 0; i < names.size(); ++i) {
      ProgramRun run;
      run.label = names[i];
      run.program = std::string(SUITE_BOARDSUITE_FIXTURES) + "/staggered-program";
      run.args = {names[i], i + 1 < names.size() ? names[i + 1] : "", where};
      run.resultsFile = names[i] + ".txt";
      run.readyText = "banner written\n";
      stage.copies.push_back(run);
    }
    return stage;
  }

  SessionRecord run(const Stage& stage) const {
    SessionPlan plan;
    plan.stages = {stage};
    plan.out = std::filesystem::current_path().string();
    return runSession(plan, "/bin/true");
  }

  std::vector<std::string> order() const {
    std::istringstream in(readFile("order.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  long at(const std::string& line) const {
    const auto lines = order();
    const auto found = std::find(lines.begin(), lines.end(), line);
    return found == lines.end() ? -1 : found - lines.begin();
  }
};

}  // namespace

TEST_F(StaggeredStarts, EachOnceTheOneBeforeWroteItsBanner) {
  const SessionRecord record = run(stage({"a", "b", "c"}, "file"));
  ASSERT_EQ(record.copies.size(), 3u);
  for (const CopyRecord& copy : record.copies) EXPECT_EQ(copy.status, 0) << copy.run.label;
  EXPECT_LT(at("ready a"), at("start b")) << readFile("order.txt");
  EXPECT_LT(at("ready b"), at("start c")) << readFile("order.txt");
  EXPECT_GE(at("start a"), 0);
}

TEST_F(StaggeredStarts, ABannerOnTheConsoleOnlyIsEnough) {
  const SessionRecord record = run(stage({"a", "b"}, "console"));
  ASSERT_EQ(record.copies.size(), 2u);
  EXPECT_LT(at("ready a"), at("start b")) << readFile("order.txt");
  EXPECT_LT(at("start b"), at("end a")) << "b waited for a's end: " << readFile("order.txt");
}

// A firmware tool that never answers holds up neither the copies' start nor the stop: the
// signal ends the sampler's wait at once, and the tool with it. In a child process of its
// own, as the ending signal's flag stays set for the rest of the process.
TEST_F(StaggeredStarts, StopWhileTheSamplersToolHangs) {
  const int result = inChild([this] {
    catchEndingSignals();
    setenv("SILENT_TOOL_STARTS", path("tool-starts").c_str(), 1);
    std::thread stopper([this] {
      // The copy has started while the tool is still being waited for (it is given a minute).
      while (readFile("tool-starts").empty() || readFile("a.txt").empty()) usleep(10'000);
      kill(getpid(), SIGTERM);
    });
    SessionPlan plan;
    plan.stages = {stage({"a", "never"}, "file")};
    plan.stages[0].copies.resize(1);
    plan.out = std::filesystem::current_path().string();
    const auto began = std::chrono::steady_clock::now();
    const SessionRecord record = runSession(plan, std::string(SUITE_BOARDSUITE_FIXTURES) + "/silent-vcgencmd", 60);
    const auto took = std::chrono::steady_clock::now() - began;
    stopper.join();
    if (!record.interrupted || record.interruptedBy != SIGTERM) return 1;
    // The copy alone waits half a minute for a program that never comes, the tool a minute.
    if (took > std::chrono::seconds(25)) return 2;
    std::ifstream starts(path("tool-starts"));
    pid_t tool = 0;
    starts >> tool;
    std::ifstream stat("/proc/" + std::to_string(tool) + "/stat");
    std::string pid, name, state;
    if (tool <= 0 || ((stat >> pid >> name >> state) && state != "Z")) return 3;
    return 0;
  });
  EXPECT_EQ(result, 0) << "1: not interrupted, 2: not at once, 3: the tool still runs";
}

// A Ctrl-C while a copy is still being waited for starts no later copy: the stage ends
// with what it had started. The first copy's banner never comes, so the stop falls in
// that wait whatever this machine's speed.
TEST_F(StaggeredStarts, CtrlCDuringTheStartsLeavesTheRestUnstarted) {
  const int result = inChild([this] {
    catchEndingSignals();
    std::thread stopper([this] {
      while (readFile("order.txt").find("ready a\n") == std::string::npos) usleep(10'000);
      kill(getpid(), SIGINT);
    });
    Stage waited = stage({"a", "b", "c"}, "file");
    waited.copies[0].readyText = "a banner it never writes\n";
    const auto began = std::chrono::steady_clock::now();
    const SessionRecord record = run(waited);
    const auto took = std::chrono::steady_clock::now() - began;
    stopper.join();
    if (!record.interrupted || record.interruptedBy != SIGINT) return 1;
    if (record.copies.size() != 3 || !record.copies[0].started) return 2;
    if (record.copies[1].started || record.copies[2].started || at("start b") >= 0 || at("start c") >= 0) return 3;
    // Unheeded, the stop would wait for the first copy, which ends half a minute later.
    if (took > std::chrono::seconds(25)) return 4;
    return 0;
  });
  EXPECT_EQ(result, 0) << "1: not interrupted, 2: the first copy not there, 3: a later copy started, 4: not at once";
}
