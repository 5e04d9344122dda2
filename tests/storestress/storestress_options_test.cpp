/*
 * Checks how the storage stress test turns its command line into settings, and which file size and
 * data file names follow from them. Tables of word lists go through readAll, which parses them
 * into the globals of storestress. The tests then compare those globals, or call fileMbytes and
 * formFileNames, which take no arguments and work from the same state. Such calls therefore have
 * to come after readAll.
 */
#include "storestress_options.h"
#include "storestress_fixtures.h"

namespace {

// The settings one command line should leave behind. The defaults must equal the start values that
// resetStorestress restores, since {} in a table means that nothing changed.
struct Expected {
  int repeats = 16;
  int patterns = 164;
  int seconds = 1;
  double minutes = 2.0;
  bool cached = false;
  bool writeOnly = false;
  bool tables = false;
  int log = 0;
  std::string path;
};

struct OptionCase {
  std::vector<const char*> args;
  Expected expected;
};

// Brackets around each word keep empty words and blanks visible in a failure message: F with an
// empty value prints as [F][].
std::string shown(const std::vector<const char*>& args) {
  std::string text;
  for (const char* a : args) text += std::string("[") + a + "]";
  return text;
}

void readAll(const std::vector<const char*>& args) {
  // Parsing leaves a setting alone when its value is refused (L 7 then L 0 keeps 7), so without
  // this reset the values of one case would carry over into the next.
  resetStorestress();
  // The program name takes position 0, so the first word of args sits at position 1. Unlike main's
  // argv the list has no closing null pointer; only the count passed along bounds it.
  std::vector<const char*> argv{"storestress"};
  argv.insert(argv.end(), args.begin(), args.end());
  storestress::readOptions(static_cast<int>(argv.size()), argv.data());
}

// Applies change to a fresh set of defaults, so a case names only the settings that differ.
Expected with(auto change) {
  Expected e;
  change(e);
  return e;
}

}  // namespace

TEST(StorestressOptions, LettersValuesPositionsAndOrder) {
  // P scales the minutes in force by patterns / 164 and M replaces them, so order counts: M 10
  // then P 82 gives 10 * 82 / 164 = 5, the reverse gives 10, and p 41 then p 82 gives 2 * 41 / 164
  // * 82 / 164 = 0.25. An unknown word such as X takes the next word with it, which is why C after
  // X has no effect.
  const OptionCase cases[] = {
      {{}, {}},
      {{"P", "82"}, with([](Expected& e) { e.patterns = 82, e.minutes = 1.0; })},
      {{"P", "500"}, {}},
      {{"M", "10", "P", "82"}, with([](Expected& e) { e.patterns = 82, e.minutes = 5.0; })},
      {{"P", "82", "M", "10"}, with([](Expected& e) { e.patterns = 82, e.minutes = 10.0; })},
      {{"p", "41", "p", "82"}, with([](Expected& e) { e.patterns = 82, e.minutes = 0.25; })},
      {{"P", "0"}, {}},
      {{"P", "-5"}, {}},
      {{"L", "150"}, {}},
      {{"L", "99"}, with([](Expected& e) { e.log = 99; })},
      {{"L", "0"}, {}},
      {{"L", "-3"}, {}},
      {{"L", "7", "L", "0"}, with([](Expected& e) { e.log = 7; })},
      {{"X", "C"}, {}},
      {{"C", "X"}, with([](Expected& e) { e.cached = true; })},
      {{"cache", "dont", "o"}, with([](Expected& e) { e.cached = e.writeOnly = e.tables = true; })},
      {{"R", "2", "S", "3", "M", "4"}, with([](Expected& e) { e.repeats = 2, e.seconds = 3, e.minutes = 4; })},
      {{"repeats", "x9", "S", "0", "M", "-1"}, {}},
      {{"R", "2147483647"}, with([](Expected& e) { e.repeats = 2147483647; })},
      {{"F", "/mnt/usb"}, with([](Expected& e) { e.path = "/mnt/usb/"; })},
      {{"f", "/mnt/my usb"}, with([](Expected& e) { e.path = "/mnt/my/"; })},
      {{"F", "  /media/x  "}, with([](Expected& e) { e.path = "/media/x/"; })},
      {{"F", ""}, {}},
      {{"F", "/a", "F", "/b"}, with([](Expected& e) { e.path = "/b/"; })},
      // A value word is never an option, whatever it reads as.
      {{"F", "C"}, with([](Expected& e) { e.path = "C/"; })},
      {{"R", "D", "O"}, with([](Expected& e) { e.tables = true; })},
      // A value option in the last place has no value.
      {{"C", "R"}, with([](Expected& e) { e.cached = true; })},
      // Positions 1 to 17 are examined; an option at 17 still takes the word at 18.
      {{"C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "D"},
       with([](Expected& e) { e.cached = e.writeOnly = true; })},
      {{"C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "D"},
       with([](Expected& e) { e.cached = true; })},
      {{"C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "R", "3"},
       with([](Expected& e) { e.cached = true, e.repeats = 3; })},
  };
  for (const OptionCase& c : cases) {
    readAll(c.args);
    const Expected& e = c.expected;
    EXPECT_EQ(storestress::repeats, e.repeats) << shown(c.args);
    EXPECT_EQ(storestress::patterns, e.patterns) << shown(c.args);
    EXPECT_EQ(storestress::repeatTestSecs, e.seconds) << shown(c.args);
    EXPECT_DOUBLE_EQ(storestress::testMins, e.minutes) << shown(c.args);
    EXPECT_EQ(storestress::fileCache, e.cached) << shown(c.args);
    EXPECT_EQ(storestress::dontRead, e.writeOnly) << shown(c.args);
    EXPECT_EQ(storestress::listTables, e.tables) << shown(c.args);
    EXPECT_EQ(storestress::testlog, e.log) << shown(c.args);
    EXPECT_EQ(storestress::filePath, e.path) << shown(c.args);
    // An empty value for F counts as no path, so the flag must be false there just as when F is
    // absent.
    EXPECT_EQ(storestress::pathGiven, !e.path.empty()) << shown(c.args);
  }
}

TEST(StorestressOptions, FileSizeAndDataFileNames) {
  // The size is repeats * patterns / 16 MB: 16 * 164 / 16 = 164 by default, 2 * 4 / 16 = 0.5. The
  // log number, 0 when not given, stands between ztestz and the file's own digit, so L 12 gives
  // ztestz120 to ztestz123.
  const struct {
    std::vector<const char*> args;
    double mbytes;
    const char* first;
    const char* last;
  } cases[] = {
      {{}, 164.0, "ztestz00", "ztestz03"},
      {{"P", "82"}, 82.0, "ztestz00", "ztestz03"},
      {{"P", "1"}, 1.0, "ztestz00", "ztestz03"},
      {{"P", "4", "R", "2", "L", "12"}, 0.5, "ztestz120", "ztestz123"},
      {{"F", "/mnt/usb", "L", "3"}, 164.0, "/mnt/usb/ztestz30", "/mnt/usb/ztestz33"},
      // Past the int range: the free-space check must see the real size.
      {{"R", "300000"}, 3075000.0, "ztestz00", "ztestz03"},
  };
  for (const auto& c : cases) {
    readAll(c.args);
    EXPECT_DOUBLE_EQ(storestress::fileMbytes(), c.mbytes) << shown(c.args);
    ASSERT_TRUE(storestress::formFileNames()) << shown(c.args);
    EXPECT_EQ(storestress::fileNames[0], c.first) << shown(c.args);
    EXPECT_EQ(storestress::fileNames[3], c.last) << shown(c.args);
  }
}

// With log 5 a path of 4087 characters gives 4087 + 6 + 1 + 1 = 4095 and just fits. A two-digit
// log takes one character more, so the longest path drops to 4086.
TEST(StorestressOptions, PathTooLongForTheDataFileNames) {
  // 4096 characters a name with its terminator: the path with its "/", "ztestz", the log
  // number and the file number may take 4095.
  for (const auto& [pathChars, log, fits] : {std::tuple{4087, "5", true}, std::tuple{4088, "5", false},
                                            std::tuple{4086, "12", true}, std::tuple{4087, "12", false},
                                            std::tuple{6000, "5", false}}) {
    const std::string path(static_cast<std::size_t>(pathChars) - 1, 'd');  // "/" makes it pathChars
    readAll({"F", path.c_str(), "L", log});
    EXPECT_EQ(storestress::formFileNames(), fits) << pathChars << " " << log;
  }
}
