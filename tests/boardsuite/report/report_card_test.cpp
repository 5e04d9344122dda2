// A card check's panels in report.svg: the fill's write and read speed as stairs by the
// gigabyte, the first block not read back whole marked where a counterfeit wraps, the
// class speeds against the A1 and A2 minima; only where the session ran a card check.
#include "named_session.h"
#include "report/plot.h"
#include "report/session_report.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace boardsuite;

namespace {

constexpr std::uint64_t kGiB = 1ULL << 30;

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

int height(const std::string& svg) { return std::stoi(svg.substr(svg.find("height=\"") + 8)); }

CardFigure figure(const char* name, const char* unit, std::vector<double> runs) {
  CardFigure f{name, unit, runs, {}, {}, {}};
  std::vector<double> sorted = runs;
  std::sort(sorted.begin(), sorted.end());
  f.median = sorted[sorted.size() / 2];
  f.min = sorted.front();
  f.max = sorted.back();
  return f;
}

std::vector<CardFigure> a1Figures() {
  return {figure("sequential write", "MB/s", {13.9, 14.23, 14.5}), figure("sequential read", "MB/s", {21.0, 22.1, 22.5}),
          figure("random write", "IOPS", {700, 750, 760}), figure("random read", "IOPS", {1900, 2000, 2100})};
}

// Steps of a gigabyte (the last shorter) up to the bytes, each at the speed given.
std::vector<CardFillStep> steps(std::uint64_t bytes, const std::vector<double>& speeds) {
  std::vector<CardFillStep> out;
  for (std::size_t i = 0; i < speeds.size(); ++i) out.push_back({std::min(bytes, (i + 1) * kGiB), speeds[i]});
  return out;
}

CardRecord filled(std::uint64_t planned, std::uint64_t written) {
  CardRecord card;
  card.started = card.complete = true;
  card.folder = "/media/card";
  card.device = "179:2 mmcblk0p2";
  card.direct = true;
  card.filled = true;
  card.cardBytes = planned + planned / 50;
  card.freeBytes = planned + planned / 100;
  card.plannedBytes = planned;
  card.writtenBytes = written;
  return card;
}

// A genuine 4.5 GiB fill whose write cache runs out after two gigabytes.
CardRecord genuine() {
  CardRecord card = filled(4 * kGiB + kGiB / 2, 4 * kGiB + kGiB / 2);
  card.speedFileBytes = kGiB;
  card.figures = a1Figures();
  card.writeSteps = steps(card.writtenBytes, {21.3, 21.1, 9.2, 9.0, 8.8});
  card.readSteps = steps(card.writtenBytes, {40, 40, 40, 40, 40});
  card.blocksCounted = true;
  card.okBlocks = card.writtenBytes / 4096;
  card.files = "removed 5";
  return card;
}

// A "12 GB" card holding 4 GB: its writes past the real size go nowhere, and fast.
CardRecord counterfeit() {
  CardRecord card = filled(11 * kGiB, 11 * kGiB);
  card.writeSteps = steps(card.writtenBytes, {12, 12, 12, 12, 45, 45, 45, 45, 45, 45, 45});
  card.readSteps = steps(card.writtenBytes, {30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30});
  card.blocksCounted = true;
  card.okBlocks = 4 * kGiB / 4096;
  card.overwrittenBlocks = 7 * kGiB / 4096;
  card.firstFailedBytes = 4 * kGiB;
  card.wrapsBytes = 4 * kGiB;
  return card;
}

CardRecord speedOnly() {
  CardRecord card;
  card.started = card.complete = true;
  card.direct = false;
  card.speedFileBytes = 256 * 1024 * 1024;
  card.speedFileShort = true;
  card.figures = {figure("sequential write", "MB/s", {14.2, 14.0, 14.3}), figure("sequential read", "MB/s", {22, 22, 22}),
                  figure("random write", "IOPS", {213.4, 200, 220}), figure("random read", "IOPS", {883, 850, 900})};
  return card;
}

// Stopped by Ctrl-C two gigabytes into a fill of thirty.
CardRecord stopped() {
  CardRecord card = filled(30 * kGiB, 2 * kGiB);
  card.complete = false;
  card.stopped = true;
  card.writeSteps = steps(card.writtenBytes, {20, 20});
  return card;
}

SessionReport withCard(const CardRecord& card) {
  SessionReport report = scripted::namedReport("copies1");
  report.request.command = "card";
  report.record.card = card;
  return report;
}

struct Polyline {
  std::vector<std::pair<double, double>> points;
};

// The points of every polyline drawn in the colour.
std::vector<Polyline> polylines(const std::string& svg, const std::string& colour) {
  const std::regex line("<polyline fill=\"none\" stroke=\"" + colour + "\"[^>]* points=\"([^\"]*)\"");
  std::vector<Polyline> found;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), line); it != std::sregex_iterator(); ++it) {
    Polyline p;
    const std::string text = (*it)[1];
    static const std::regex point(R"(([-\d.]+),([-\d.]+))");
    for (auto pt = std::sregex_iterator(text.begin(), text.end(), point); pt != std::sregex_iterator(); ++pt)
      p.points.emplace_back(std::stod((*pt)[1]), std::stod((*pt)[2]));
    found.push_back(p);
  }
  return found;
}

// The polylines of the card's fill panel: those below the time axis's title.
std::vector<Polyline> fillLines(const std::string& svg, const std::string& colour) {
  static const std::regex title(R"re(<text x="[\d.]+" y="([\d.]+)"[^>]*>time from the load[^<]*start \(min:s\)<)re");
  std::smatch found;
  if (!std::regex_search(svg, found, title)) return {};
  const double axis = std::stod(found[1]);
  std::vector<Polyline> below;
  for (const Polyline& p : polylines(svg, colour))
    if (!p.points.empty() && p.points.front().second > axis) below.push_back(p);
  return below;
}

}  // namespace

TEST(ReportCard, OnlyWhereTheSessionRanACardCheck) {
  const SessionReport plain = scripted::namedReport("copies1");
  const std::string svg = reportSvg(plain);
  EXPECT_EQ(svg.find("card "), std::string::npos);
  EXPECT_EQ(svg.find("gigabytes of the fill"), std::string::npos);
  EXPECT_GT(height(reportSvg(withCard(genuine()))), height(svg) + 200);
  // The check's own copy: its steps are the fill panel's, not a panel against time.
  SessionReport card = withCard(genuine());
  card.verdict.copies[0].stage = "card";
  card.verdict.copies[0].load = "";
  const std::string checked = reportSvg(card);
  EXPECT_EQ(checked.find(">card: 1 copy"), std::string::npos);
  EXPECT_NE(checked.find(">card fill: "), std::string::npos);
  EXPECT_NE(reportSvg(withCard(genuine())).find(">burnin: 1 copy"), std::string::npos) << "another stage's stays";
}

// The fill's speeds as stairs, one step a gigabyte: the write's drop where the card's
// cache ran out is where its third gigabyte began.
TEST(ReportCard, TheFillIsDrawnByTheGigabyte) {
  const std::string svg = reportSvg(withCard(genuine()));
  EXPECT_NE(svg.find(">card fill: 4.83 GB written and read back whole<"), std::string::npos);
  EXPECT_NE(svg.find(">gigabytes of the fill done (GB: 10^9 bytes)<"), std::string::npos);
  EXPECT_NE(svg.find(">write<"), std::string::npos);
  EXPECT_NE(svg.find(">read<"), std::string::npos);
  const auto writes = fillLines(svg, plot::kOrange), reads = fillLines(svg, plot::kBlue);
  ASSERT_EQ(writes.size(), 1u);
  ASSERT_EQ(reads.size(), 1u);
  const auto& stair = writes[0].points;
  ASSERT_EQ(stair.size(), 10u);
  // A higher speed is higher up: a smaller y.
  EXPECT_EQ(stair[2].second, stair[3].second) << "each step level";
  EXPECT_LT(stair[3].second, stair[4].second) << "the drop after two gigabytes";
  EXPECT_EQ(stair[3].first, stair[4].first);
  // 2 GiB is 2.147 GB: at that share of the axis to 5 GB.
  EXPECT_NEAR((stair[3].first - plot::kLeft) / (plot::kRight - plot::kLeft), 2 * kGiB / 5e9, 0.002);
  EXPECT_LT(reads[0].points.front().second, stair.front().second) << "the read faster than the write";
  EXPECT_EQ(svg.find("first block not whole"), std::string::npos);
}

// A counterfeit: the share read back whole, what was overwritten, and the mark where the
// card wrapped, which is where its write speed jumped.
TEST(ReportCard, ACounterfeitIsMarkedWhereItWraps) {
  const std::string svg = reportSvg(withCard(counterfeit()));
  EXPECT_NE(svg.find(">card fill: 4.29 GB of 11.81 GB read back whole, overwritten 7.52 GB<"), std::string::npos);
  EXPECT_NE(svg.find(">first block not whole at 4.29 GB<"), std::string::npos);
  EXPECT_NE(svg.find(">on from here, blocks hold data written 4.29 GB later<"), std::string::npos);
  const std::regex mark(R"re(<line x1="([\d.]+)" y1="[\d.]+" x2="([\d.]+)" y2="[\d.]+" stroke="#b42318" stroke-width="1.5" stroke-dasharray="5 3"/>)re");
  std::smatch found;
  ASSERT_TRUE(std::regex_search(svg, found, mark));
  const double at = std::stod(found[1]);
  const auto writes = fillLines(svg, plot::kOrange);
  ASSERT_EQ(writes.size(), 1u);
  const auto& stair = writes[0].points;
  ASSERT_EQ(stair.size(), 22u);
  EXPECT_DOUBLE_EQ(stair[7].first, at) << "the jump and the mark at one place";
  EXPECT_GT(stair[7].second, stair[8].second);
  EXPECT_EQ(svg.find("class speeds"), std::string::npos) << "a fill alone";
}

// The class speeds alone: each figure against its minima, a card below A1 said so in the
// verdict's red; the buffered files and the short speed file in the heading.
TEST(ReportCard, ClassSpeedsAgainstTheMinima) {
  const std::string svg = reportSvg(withCard(speedOnly()));
  EXPECT_EQ(svg.find("card fill"), std::string::npos);
  EXPECT_NE(svg.find("fill=\"#b42318\">card class speeds: class below A1 (median of 3 runs, least to most)<"),
            std::string::npos);
  EXPECT_NE(svg.find(">random: 4 KiB at queue depth 1; buffered, synced with fdatasync, pages dropped; on a file of "
                     "268.44 MB (the free space is short)<"),
            std::string::npos);
  for (const char* said : {">14.2 MB/s (14.0 to 14.3): A1<", ">22.0 MB/s (22.0 to 22.0)<"})
    EXPECT_NE(svg.find(said), std::string::npos) << said;
  for (const char* said : {"fill=\"#b42318\">213 IOPS (200 to 220): below A1<", "fill=\"#b42318\">883 IOPS (850 to 900): below A1<"})
    EXPECT_NE(svg.find(said), std::string::npos) << said;
  // The minima: A1 on three figures, A2 on the two random ones.
  EXPECT_EQ(count(svg, ">A1</text>"), 3);
  EXPECT_EQ(count(svg, ">A2</text>"), 2);

  const std::string a1 = reportSvg(withCard(genuine()));
  EXPECT_NE(a1.find(">card class speeds: class A1 (median of 3 runs, least to most)<"), std::string::npos);
  EXPECT_NE(a1.find(">random: 4 KiB at queue depth 1; direct I/O; on a file of 1.07 GB<"), std::string::npos);
  CardRecord fast = genuine();
  fast.figures[2] = figure("random write", "IOPS", {2500, 2600, 2700});
  fast.figures[3] = figure("random read", "IOPS", {4500, 4600, 4700});
  const std::string a2 = reportSvg(withCard(fast));
  EXPECT_NE(a2.find(">card class speeds: class A2 ("), std::string::npos);
  EXPECT_NE(a2.find(">2600 IOPS (2500 to 2700): A2<"), std::string::npos);
}

// A check stopped mid-fill: what was done, the axis to the plan's end, no counts it
// never made; a refused one says why.
TEST(ReportCard, StoppedOrRefusedSaysSo) {
  const std::string svg = reportSvg(withCard(stopped()));
  EXPECT_NE(svg.find(">card fill: 2.15 GB written (stopped)<"), std::string::npos);
  EXPECT_NE(svg.find(">30</text>"), std::string::npos) << "the axis reaches the plan's 32.2 GB";
  EXPECT_EQ(svg.find("read back whole"), std::string::npos);
  EXPECT_EQ(fillLines(svg, plot::kBlue).size(), 0u);

  CardRecord early = stopped();
  early.writeSteps.clear();
  EXPECT_NE(reportSvg(withCard(early)).find(">no gigabyte of the fill was done<"), std::string::npos);

  CardRecord full = stopped();
  full.stopped = false;
  full.writeEnded = "the disk is full (another writer took the space)";
  EXPECT_NE(reportSvg(withCard(full)).find(">write ended: the disk is full (another writer took the space)<"),
            std::string::npos);

  CardRecord refused;
  refused.started = true;
  refused.refused = "the folder is on RAM: no card to check";
  EXPECT_NE(reportSvg(withCard(refused)).find(">card check refused: the folder is on RAM: no card to check<"),
            std::string::npos);
}

// A card check's failure is said under the title as any FAIL's first reason is.
TEST(ReportCard, AFailingCardSaysWhyUnderTheTitle) {
  const std::string genuineSvg = reportSvg(withCard(genuine()));
  EXPECT_EQ(genuineSvg.find("y=\"46.0\" font-size=\"12\" text-anchor=\"middle\" fill=\"#b42318\">"), std::string::npos);
  const std::string svg = reportSvg(withCard(counterfeit()));
  const auto at = svg.find("y=\"46.0\" font-size=\"12\" text-anchor=\"middle\" fill=\"#b42318\">the card: ");
  ASSERT_NE(at, std::string::npos) << svg.substr(0, 1500);
  EXPECT_NE(svg.substr(at, 200).find("4.29 GB of 11.81 GB read back whole"), std::string::npos) << svg.substr(at, 200);
  SessionReport slow = withCard(speedOnly());
  slow.request.failOnCardClass = true;
  EXPECT_NE(reportSvg(slow).find(">--fail-on card-class: the card is below A1: "), std::string::npos);
}
