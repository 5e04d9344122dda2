// The session's own files: each written whole, never through a link that stands where
// it writes; every one that could not be written named, with the others still written
// and the summary naming them; outside bytes that are no UTF-8 never break a report.
#include "named_session.h"
#include "report/session_report.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

using namespace boardsuite;
namespace fs = std::filesystem;

namespace {

class Folder {
 public:
  explicit Folder(const std::string& name)
      : path_(fs::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() { fs::remove_all(path_); }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::string path() const { return path_.string(); }

 private:
  fs::path path_;
};

std::string contents(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

// Whatever stands at the partial's name beforehand, the file gets the text and nothing
// else is touched: not a link's target, not a file elsewhere.
TEST(ReportFiles, WrittenWholeNeverThroughALink) {
  const Folder folder("report-files-links");
  const std::string victim = folder / "victim";
  struct Case {
    const char* what;
    void (*before)(const std::string& partial, const std::string& victim);
  };
  const Case cases[] = {
      {"nothing", [](const std::string&, const std::string&) {}},
      {"a partial left by a killed session", [](const std::string& partial, const std::string&) { put(partial, "half"); }},
      {"a link to a file", [](const std::string& partial, const std::string& victim) { fs::create_symlink(victim, partial); }},
      {"a link to nowhere",
       [](const std::string& partial, const std::string& victim) { fs::create_symlink(victim + "-none", partial); }},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.what);
    put(victim, "keep me");
    const std::string path = folder / "summary.json";
    one.before(path + ".partial", victim);
    EXPECT_EQ(writeWholeFile(path, "{}\n"), 0);
    EXPECT_EQ(contents(path), "{}\n");
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_EQ(contents(victim), "keep me");
    EXPECT_FALSE(fs::exists(victim + "-none"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".partial")));
  }
}

TEST(ReportFiles, AFailedWriteLeavesNoPartial) {
  const Folder folder("report-files-failed");
  fs::create_directory(folder / "report.svg");
  EXPECT_EQ(writeWholeFile(folder / "report.svg", "<svg/>\n"), EISDIR);
  EXPECT_FALSE(fs::exists(folder / "report.svg.partial"));
  EXPECT_EQ(writeWholeFile(folder / "missing/report.svg", "<svg/>\n"), ENOENT);
}

// One file in the way of each report in turn: it alone is named, with its path, the
// others are written, and the summary (where it could be written) names it and records
// the status the process ends with.
TEST(ReportFiles, EachFileNotWrittenIsNamedAndTheOthersWritten) {
  for (const char* blocked : {kSummaryFile, kSamplesFile, kReportFile}) {
    SCOPED_TRACE(blocked);
    const Folder folder("report-files-blocked");
    fs::create_directories(folder / blocked + "/in-the-way");
    SessionReport report = scripted::namedReport("heatsink");
    report.request.out = folder.path();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(writeReportFiles(report, kSound));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "boardsuite: cannot write " + (folder / blocked) + ": Is a directory\n");
    EXPECT_EQ(report.unwritten, std::vector<std::string>{folder / blocked});
    EXPECT_EQ(endStatus(report, kSound), 3);
    for (const char* name : {kSummaryFile, kSamplesFile, kReportFile}) {
      EXPECT_EQ(fs::is_regular_file(folder / name), name != std::string(blocked)) << name;
      EXPECT_FALSE(fs::exists(folder / name + ".partial")) << name;
    }
    if (blocked == std::string(kSummaryFile)) continue;
    const auto summary = nlohmann::json::parse(contents(folder / kSummaryFile));
    EXPECT_EQ(summary["files_not_written"], nlohmann::json::array({blocked}));
    EXPECT_EQ(summary["exit_status"], 3);
  }
}

TEST(ReportFiles, AllWrittenNameNone) {
  const Folder folder("report-files-all");
  SessionReport report = scripted::namedReport("heatsink");
  report.request.out = folder.path();
  EXPECT_TRUE(writeReportFiles(report, kSound));
  const auto summary = nlohmann::json::parse(contents(folder / kSummaryFile));
  EXPECT_EQ(summary["files_not_written"], nlohmann::json::array());
  EXPECT_EQ(summary["exit_status"], kSound);
}

// A results folder's name, a program's words or a board's name may hold bytes that are
// no UTF-8: the summary stays JSON and the picture XML, the bad bytes replaced.
TEST(ReportFiles, BytesThatAreNoUtf8AreReplaced) {
  SessionReport report = scripted::namedReport("stopped");
  report.request.out = "/tmp/bad\xff\xfe" "folder";
  report.request.label = "rack \xc3";
  report.board.model = "Pi \x80";
  report.verdict.copies.front().errorLines.push_back("word \xe2\x82 wrong");
  std::string summary;
  ASSERT_NO_THROW(summary = summaryJson(report));
  const auto parsed = nlohmann::json::parse(summary);
  EXPECT_EQ(parsed["label"], "rack \xEF\xBF\xBD");
  EXPECT_EQ(parsed["board"]["model"], "Pi \xEF\xBF\xBD");
  EXPECT_NE(parsed["verdict_reasons"][0].get<std::string>().find("/tmp/bad\xEF\xBF\xBD\xEF\xBF\xBD" "folder"),
            std::string::npos)
      << parsed["verdict_reasons"];
  EXPECT_EQ(parsed["copies"][0]["error_lines"].back(), "word \xEF\xBF\xBD\xEF\xBF\xBD wrong");
  const std::string svg = reportSvg(report);
  EXPECT_TRUE(isValidUtf8(svg));
  EXPECT_NE(svg.find("rack \xEF\xBF\xBD"), std::string::npos);
}
