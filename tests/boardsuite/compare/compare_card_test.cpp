// compare of card checks: their class speeds and what their fills read back whole in the
// table, compare.csv and compare.svg, beside sessions without one; a card object damaged
// is named with its field.
#include "changed_fan.h"
#include "compare/compare.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

using namespace boardsuite;
using namespace boardsuite::compare_fixtures;
using json = nlohmann::json;

namespace {

// The runs stand in the order min, median, max, so runs[1] is the median: the entry that the
// run-text case below overwrites.
json figure(double median, double min, double max) {
  return {{"median", median}, {"min", min}, {"max", max}, {"runs", json::array({min, median, max})}};
}

// Each figure gets a spread about its median, so no two of its numbers are the same: a random
// write of 750 has runs of 740, 750 and 760. A reader that took the min or the max for the median
// would fail the tests below.
json speeds(double seqWrite, double seqRead, double randomWrite, double randomRead) {
  return {{"sequential_write_mb_s", figure(seqWrite, seqWrite - 0.3, seqWrite + 0.3)},
          {"sequential_read_mb_s", figure(seqRead, seqRead - 1, seqRead + 1)},
          {"random_write_iops", figure(randomWrite, randomWrite - 10, randomWrite + 10)},
          {"random_read_iops", figure(randomRead, randomRead - 20, randomRead + 20)}};
}

// Counted in blocks of 4096 bytes, as the fill checks them.
json fill(double writtenBlocks, double okBlocks, double overwrittenBlocks) {
  // The products stay exact in a double: 7192382 blocks make 29459996672 bytes, the very digits
  // that compare.csv is expected to hold.
  const double written = writtenBlocks * 4096, ok = okBlocks * 4096, overwritten = overwrittenBlocks * 4096;
  // One step for each 2^30 bytes begun: 3999997952 bytes are 3.7 of them and give 4 steps, so the
  // damage cases can reach index 2 of the step lists.
  const double steps = std::ceil(written / 1073741824.0);
  json step = json::array(), write = json::array(), read = json::array();
  for (double i = 1; i <= steps; ++i) {
    // The last step ends at what was written and not at a full multiple: for 3999997952 bytes the
    // steps end at 1073741824, 2147483648, 3221225472 and 3999997952.
    step.push_back(std::min(written, i * 1073741824.0));
    write.push_back(20.5);
    read.push_back(41.0);
  }
  // A fill that read back whole has null for its first failure and for what the card holds, and
  // genuine is true. Otherwise both are the ok bytes, as if all the sound blocks came first. The
  // caller must keep the ok and overwritten blocks together within the written ones, because a
  // fill that reads back more than was written is refused.
  return {{"card_bytes", 32000000000.0},
          {"free_bytes", written + 3e8},
          {"planned_bytes", written},
          {"written_bytes", written},
          {"ok_bytes", ok},
          {"changed_bytes", 0},
          {"corrupted_bytes", 0},
          {"overwritten_bytes", overwritten},
          {"unreadable_bytes", 0},
          {"ok_blocks", okBlocks},
          {"changed_blocks", 0},
          {"corrupted_blocks", 0},
          {"overwritten_blocks", overwrittenBlocks},
          {"unreadable_blocks", 0},
          {"first_failed_bytes", ok == written ? json() : json(ok)},
          {"holds_bytes", ok == written ? json() : json(ok)},
          {"genuine", ok == written},
          {"write_ended", nullptr},
          {"write_mb_s_by_step", write},
          {"read_mb_s_by_step", read},
          {"step_bytes", step}};
}

// A part the check did not run is JSON null and not absent: null speeds also make the speed file's
// size null, and a null grade makes the class null.
json cardObject(const json& speeds, const char* grade, const json& fill) {
  return {{"folder", "/media/card"}, {"device", "179:2 mmcblk0p2"}, {"direct_io", true},
          {"speed_file_bytes", speeds.is_null() ? json() : json(1073741824)},
          {"speeds", speeds}, {"class", grade ? json(grade) : json()}, {"fill", fill},
          {"kernel_lines", 0}, {"stopped", false}};
}

// The fan's session as a card check of its own label.
void asCard(const ChangedFan& fan, const std::string& label, const json& card) {
  // The copies are renamed in both stage and load, or the fan's burn-in passes would still count
  // as a burnin stage and give the card check a median speed.
  fan.summary([&](json& s) {
    s["label"] = label;
    s["command"] = "card";
    s["card"] = card;
    for (json& copy : s["copies"]) copy["stage"] = copy["load"] = "card";
  });
}

// Row 0 is the heading and row i + 1 belongs to session i. The table's notes follow as rows too,
// so callers index from the top and never from the end.
std::vector<std::string> rowsOf(const std::string& table) {
  std::vector<std::string> rows;
  std::istringstream lines(table);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  return rows;
}

}  // namespace

// Neither fixture has a card object, so the table's heading, the csv columns and the picture's
// panel must all be absent, not merely empty.
TEST(CompareCard, ColumnsOnlyWhereASessionCheckedACard) {
  const LoadedSessions plain = loadSessions({fixture("heatsink"), fixture("fan")});
  ASSERT_EQ(plain.sessions.size(), 2u);
  EXPECT_EQ(compareTable(plain.sessions).find("Seq W"), std::string::npos);
  EXPECT_EQ(compareCsv(plain.sessions).find("card_"), std::string::npos);
  EXPECT_EQ(compareSvg(plain.sessions).find("card checks"), std::string::npos);
  EXPECT_FALSE(plain.sessions[0].card);
}

// A genuine A1 card, a counterfeit that read back a quarter of its fill, a slow card
// measured alone, and a burn-in without a check, side by side.
TEST(CompareCard, SpeedsAndTheFillSideBySide) {
  // The names must differ, since they make the folders' names, and the objects must live until
  // loadSessions has read the folders, which their destructors remove.
  const ChangedFan genuine("card-genuine"), fake("card-fake"), slow("card-slow");
  // The three cover both halves of a check: speeds with a fill, a fill alone, and speeds alone. In
  // the fake, 1906738 sound and 5905762 overwritten blocks add up to the 7812500 written.
  asCard(genuine, "genuine", cardObject(speeds(14.23, 22.1, 750, 2000), "A1", fill(7192382, 7192382, 0)));
  asCard(fake, "fake", cardObject(nullptr, nullptr, fill(7812500, 1906738, 5905762)));
  asCard(slow, "slow", cardObject(speeds(9.5, 18.0, 213.4, 883), "below A1", nullptr));
  const LoadedSessions loaded =
      loadSessions({genuine.folder.string(), fake.folder.string(), slow.folder.string(), fixture("heatsink")});
  ASSERT_EQ(loaded.sessions.size(), 4u) << (loaded.leftOut.empty() ? "" : loaded.leftOut[0]);
  // The next line dereferences the card, so an empty one has to end the test here.
  ASSERT_TRUE(loaded.sessions[0].card);
  EXPECT_EQ(*loaded.sessions[0].card->randomWrite, 750);
  EXPECT_FALSE(loaded.sessions[3].card);

  const std::vector<std::string> rows = rowsOf(compareTable(loaded.sessions));
  // The place of the card columns is taken from the heading, so the widths of the label and the
  // other columns before them do not matter; the rows are then read from the same offset.
  const std::size_t column = rows[0].find("   Seq W   Seq R   Rnd W   Rnd R  Class     Whole GB        Median speed");
  ASSERT_NE(column, std::string::npos) << rows[0];
  const char* said[] = {"    14.2    22.1     750    2000  A1        29.46 of 29.46  ",
                        "       -       -       -       -  -         7.81 of 32.00   ",
                        "     9.5    18.0     213     883  below A1  -               ",
                        "       -       -       -       -  -         -               "};
  // Only as many characters as the expected text has are compared, which leaves out the stage
  // speeds that follow. 213.4 IOPS is shown as 213 here, while compare.csv keeps 213.40.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(rows[i + 1].substr(column, std::string(said[i]).size()), said[i]) << i;
  EXPECT_TRUE(rows[1].ends_with("29.46 of 29.46  ")) << "the check's steps give no stage speed: " << rows[1];
  EXPECT_TRUE(rows[4].ends_with("burnin 600 MFLOPS (77%)")) << rows[4];
  const std::string table = compareTable(loaded.sessions);
  EXPECT_NE(table.find(" Card: Seq W, Seq R: sequential write and read, MB/s;"), std::string::npos);

  const std::vector<std::string> csv = rowsOf(compareCsv(loaded.sessions));
  // The card columns stand between kernel_classes and the first stage's columns. The heatsink
  // alone brings the burnin columns, as the card checks have no such stage.
  EXPECT_NE(csv[0].find(",kernel_classes,card_sequential_write_mb_s,card_sequential_read_mb_s,card_random_write_iops,"
                        "card_random_read_iops,card_class,card_ok_bytes,card_written_bytes,card_genuine,burnin_median_speed,"
                        "burnin_unit,burnin_speed_held"),
            std::string::npos)
      << csv[0];
  EXPECT_NE(csv[1].find(",14.23,22.10,750.00,2000.00,A1,29459996672,29459996672,true"), std::string::npos) << csv[1];
  // Six commas in a row are the four speeds and the class left empty before the ok bytes: 1906738
  // blocks of 4096 are 7809998848.
  EXPECT_NE(csv[2].find(",,,,,,7809998848,32000000000,false"), std::string::npos) << csv[2];
  EXPECT_NE(csv[3].find(",9.50,18.00,213.40,883.00,below A1,,,"), std::string::npos) << csv[3];
  // Eight empty card cells with the commas around them make nine.
  EXPECT_NE(csv[4].find(",,,,,,,,,"), std::string::npos) << csv[4];

  const std::string svg = compareSvg(loaded.sessions);
  EXPECT_NE(svg.find(">card checks: the class speeds&apos; medians against the A1 and A2 minima; the fill read back "
                     "whole, of what was written<"),
            std::string::npos);
  // A part that was not run is said in words in place of its bar, so a missing measurement cannot
  // be taken for a speed of zero.
  for (const char* words : {">genuine: 750 IOPS<", ">slow: 213 IOPS<", ">fake: not measured<", ">genuine: 29.46 of 29.46 GB<",
                            ">fake: 7.81 of 32.00 GB<", ">slow: no fill<"})
    EXPECT_NE(svg.find(words), std::string::npos) << words;
  EXPECT_EQ(svg.find(">heatsink: not measured<"), std::string::npos) << "no bars for a session without a check";
  EXPECT_EQ(svg.find(">heatsink: no fill<"), std::string::npos);
  // The same sessions without their cards give the height to compare with, so the difference is
  // the card panel alone.
  std::vector<ComparedSession> unchecked = loaded.sessions;
  for (ComparedSession& s : unchecked) s.card.reset();
  // Four speed figures and the fill make five rows, each 8 high plus 12 for each of the three
  // checked sessions: 5 * 44 = 220, and with the 30 and the 16 the panel adds 266.
  EXPECT_EQ(height(svg), height(compareSvg(unchecked)) + 30 + 5 * (8 + 3 * 12) + 16) << "a row per figure and the fill";
}

// Each case damages one field of a sound card, and the reason must give that field's full path,
// list index included. The first case changes nothing and shows that the base itself compares, so
// a refusal comes from the change.
TEST(CompareCard, DamagedCardIsNamed) {
  // 976562 blocks are 3999997952 bytes, all read back. One more block of changed bytes makes
  // 4000002048, more than was written, which is the case more-than-written.
  const json sound = cardObject(speeds(14.23, 22.1, 750, 2000), "A1", fill(976562, 976562, 0));
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    const char* said;
  } cases[] = {
      {"sound", [](json&) {}, "compared"},
      {"list", [](json& c) { c = json::array(); }, "summary.json's card is a list, not an object"},
      {"speeds-text", [](json& c) { c["speeds"] = "fast"; }, "summary.json's card.speeds is text, not an object"},
      {"median-text", [](json& c) { c["speeds"]["random_write_iops"]["median"] = "213"; },
       "summary.json's card.speeds.random_write_iops.median is text, not a number"},
      {"median-negative", [](json& c) { c["speeds"]["random_read_iops"]["median"] = -5; },
       "summary.json's card.speeds.random_read_iops.median -5 is no card's speed"},
      {"speed-huge", [](json& c) { c["speeds"]["sequential_write_mb_s"]["max"] = 1e300; },
       "summary.json's card.speeds.sequential_write_mb_s.max 1e+300 is no card's speed"},
      {"run-text", [](json& c) { c["speeds"]["sequential_read_mb_s"]["runs"][1] = "x"; },
       "summary.json's card.speeds.sequential_read_mb_s.runs[1] is text, not a number"},
      {"class-unknown", [](json& c) { c["class"] = "A3"; },
       "summary.json's card.class names A3, no card's class (A2, A1 or below A1)"},
      {"class-number", [](json& c) { c["class"] = 1; }, "summary.json's card.class is a number, not text"},
      {"fill-list", [](json& c) { c["fill"] = json::array(); }, "summary.json's card.fill is a list, not an object"},
      {"bytes-fraction", [](json& c) { c["fill"]["ok_bytes"] = 1.5; },
       "summary.json's card.fill.ok_bytes 1.5 is no count of bytes"},
      {"bytes-negative", [](json& c) { c["fill"]["unreadable_bytes"] = -4096; },
       "summary.json's card.fill.unreadable_bytes -4096 is no count of bytes"},
      {"blocks-text", [](json& c) { c["fill"]["changed_blocks"] = "none"; },
       "summary.json's card.fill.changed_blocks is text, not a number"},
      {"more-than-written", [](json& c) { c["fill"]["changed_bytes"] = 4096; },
       "summary.json's card.fill reads back 4000002048 bytes of the 3999997952 its written_bytes says were written"},
      {"genuine-text", [](json& c) { c["fill"]["genuine"] = "yes"; },
       "summary.json's card.fill.genuine is text, not true or false"},
      {"step-speed", [](json& c) { c["fill"]["read_mb_s_by_step"][2] = -1; },
       "summary.json's card.fill.read_mb_s_by_step[2] -1 is no card's speed"},
      {"step-bytes", [](json& c) { c["fill"]["step_bytes"][0] = 0.5; },
       "summary.json's card.fill.step_bytes[0] 0.5 is no count of bytes"},
      {"kernel-lines", [](json& c) { c["kernel_lines"] = -1; }, "summary.json's card.kernel_lines -1 is no count of lines"},
      {"stopped-number", [](json& c) { c["stopped"] = 0; }, "summary.json's card.stopped is a number, not true or false"},
  };
  for (const Case& c : cases) {
    const ChangedFan fan(std::string("card-") + c.name);
    // A fresh copy for each case, so that one case's damage does not carry over into the next.
    json card = sound;
    c.change(card);
    asCard(fan, c.name, card);
    EXPECT_EQ(fan.leftOut(), c.said) << c.name;
  }
}
