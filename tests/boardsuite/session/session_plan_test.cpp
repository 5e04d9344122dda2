/*
 * Fills in a Request by hand, has planSession turn it into stages of program copies, and compares
 * the arguments, labels, results files and planned seconds with values worked out beforehand. The
 * number of cores is passed in, so those results are the same on any machine. Argument lists are
 * compared in order, so moving a word fails a test as surely as changing it. For a mix, fitToMix
 * has to work on the request before planSession reads it. Only the affinity test asks the running
 * system, and it puts back what it changes.
 */
#include "session/session_plan.h"

#include <gtest/gtest.h>
#include <sched.h>

using namespace boardsuite;

namespace {

// The braces reach vector's range constructor, as a pointer to const char* cannot become a
// std::string; each word is then built from its literal.
std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

}  // namespace

TEST(SessionPlan, CopiesForEachCoreOrAsAsked) {
  EXPECT_EQ(copiesFor(kAllCores, 4), 4);
  // A core count of 0 still gives one copy, so a plan never comes out empty for want of a count.
  EXPECT_EQ(copiesFor(kAllCores, 0), 1);
  EXPECT_EQ(copiesFor(3, 4), 3);
  // A number asked for is taken as it is, even above the cores: 8 copies on 4.
  EXPECT_EQ(copiesFor(8, 4), 8);
}

TEST(SessionPlan, BurninCopiesEachWithItsOwnLogNumber) {
  Request request;
  request.command = "burnin";
  // The values end up as M 3, one copy a core, the program's name, S 1 and K 64.
  request.burnin = {3, kAllCores, "emberfloat1", 1, 64};
  const SessionPlan plan = planSession(request, 2);
  ASSERT_EQ(plan.stages.size(), 1u);
  const Stage& stage = plan.stages[0];
  // Three minutes at 60 seconds each, however many copies run, since they run side by side.
  EXPECT_EQ(stage.plannedSeconds, 180);
  ASSERT_EQ(stage.copies.size(), 2u);
  // Log numbers count from 1 and indexes from 0, so copies[1] is L 2 and writes log2.txt.
  EXPECT_EQ(stage.copies[1].program, "emberfloat1");
  EXPECT_EQ(stage.copies[1].label, "emberfloat1 L2");
  EXPECT_EQ(stage.copies[1].args, words({"K", "64", "L", "2", "M", "3", "S", "1"}));
  EXPECT_EQ(stage.copies[1].resultsFile, "log2.txt");
  EXPECT_EQ(stage.copies[1].passesAsked, 12);
  // An emptied burn-in drops K and S from the arguments, but L and M are still passed, with M at
  // one minute.
  request.burnin = {};
  EXPECT_EQ(planSession(request, 1).stages[0].copies[0].args, words({"L", "1", "M", "1"}))
      << "the program's own defaults are left to it";
}

TEST(SessionPlan, LoopsInReliabilityMode) {
  Request request;
  request.command = "loops";
  // The 2 is the seconds, passed on as S 2; it also scales the planned time below.
  request.loops = {kAllCores, 2};
  const SessionPlan plan = planSession(request, 2);
  ASSERT_EQ(plan.stages.size(), 1u);
  ASSERT_EQ(plan.stages[0].copies.size(), 2u);
  const ProgramRun& second = plan.stages[0].copies[1];
  EXPECT_EQ(second.label, "livloops L2");
  EXPECT_EQ(second.args, words({"L", "2", "S", "2"}));
  EXPECT_EQ(second.resultsFile, "LoopsLog2.txt");
  EXPECT_EQ(second.passesAsked, 3);
  // 3 passes x 24 x 2 seconds is 144, and 15 more make 159; the second copy adds nothing.
  EXPECT_EQ(plan.plannedSeconds(), 3 * 24 * 2 + 15);
}

TEST(SessionPlan, StorageOneCopyByDefaultPatternsBeforeMinutes) {
  Request request;
  request.command = "storage";
  const SessionPlan defaults = planSession(request, 4);
  ASSERT_EQ(defaults.stages.size(), 1u);
  ASSERT_EQ(defaults.stages[0].copies.size(), 1u);
  const ProgramRun& own = defaults.stages[0].copies[0];
  EXPECT_EQ(own.args, words({"L", "1"})) << "the program's own defaults are left to it";
  EXPECT_EQ(own.resultsFile, "IOlog1.txt");
  EXPECT_EQ(own.endStatus, 1) << "storestress ends a whole run with status 1";
  EXPECT_DOUBLE_EQ(storageFileMbytes(request.storage), 164.0);
  EXPECT_DOUBLE_EQ(storageReadingMinutes(request.storage), 2.0);

  // Every field is set away from its default, so each must show up in the arguments; the closing
  // true becomes the bare word C, which takes no value.
  request.storage = {2, "/mnt/usb", 82, 4, 3, 2, true};
  const SessionPlan plan = planSession(request, 4);
  ASSERT_EQ(plan.stages[0].copies.size(), 2u);
  EXPECT_EQ(plan.stages[0].copies[1].args,
            words({"F", "/mnt/usb", "P", "82", "R", "4", "M", "3", "S", "2", "L", "2", "C"}));
  // P 82 divided by R 4 gives 20.5.
  EXPECT_DOUBLE_EQ(storageFileMbytes(request.storage), 20.5);
  EXPECT_DOUBLE_EQ(storageReadingMinutes(request.storage), 3.0);
  // Minutes of 0 mean none were asked for, so the reading time falls back on the program's own and
  // shrinks with P; the 3 minutes above were taken unscaled.
  request.storage.minutes = 0;
  EXPECT_DOUBLE_EQ(storageReadingMinutes(request.storage), 1.0) << "P 82 halves the program's two minutes";
}

TEST(SessionPlan, MemoryAndAll) {
  Request request;
  request.command = "memory";
  // Copies, then K, then S: two copies although 8 cores are on offer.
  request.memory = {2, 1024, 3};
  const SessionPlan memory = planSession(request, 8);
  ASSERT_EQ(memory.stages.size(), 1u);
  ASSERT_EQ(memory.stages[0].copies.size(), 2u);
  EXPECT_EQ(memory.stages[0].copies[0].args, words({"K", "1024", "S", "3", "L", "1"}));
  EXPECT_EQ(memory.stages[0].copies[0].resultsFile, "logInt1.txt");
  // The memory settings stay in the request, so its stage in the full run still uses 3 seconds,
  // while the other loads are at their defaults.
  request.command = "all";
  const SessionPlan all = planSession(request, 8);
  ASSERT_EQ(all.stages.size(), 5u);
  EXPECT_EQ(all.stages[0].name, "burnin");
  EXPECT_EQ(all.stages[0].copies.size(), 8u);
  EXPECT_EQ(all.stages[1].name, "memory");
  EXPECT_EQ(all.stages[2].name, "loops");
  EXPECT_EQ(all.stages[3].name, "storage");
  EXPECT_EQ(all.stages[3].copies.size(), 1u) << "one device, one copy";
  EXPECT_EQ(all.stages[4].name, "graphics");
  // The stages run one after another, so their times add up: burn-in 60, memory 38, loops 87,
  // storage 359 and graphics 75 make 619 seconds. A change to one load's default shifts this sum.
  EXPECT_EQ(all.plannedSeconds(), 60 + 12 * 3 + 2 + 3 * 24 + 15 + 120 + 65 + 164 + 10 + 60 + 15);
}

TEST(SessionPlan, GraphicsOneCopyReliabilityOrBenchmark) {
  Request request;
  request.command = "graphics";
  const SessionPlan defaults = planSession(request, 4);
  ASSERT_EQ(defaults.stages.size(), 1u);
  ASSERT_EQ(defaults.stages[0].copies.size(), 1u) << "no log number: one results file";
  const ProgramRun& own = defaults.stages[0].copies[0];
  EXPECT_EQ(own.program, "Vistamark");
  EXPECT_EQ(own.label, "Vistamark");
  EXPECT_EQ(own.args, words({"R", "1"}));
  EXPECT_EQ(own.resultsFile, "Vistamark.txt");
  EXPECT_EQ(own.passesAsked, 15);
  EXPECT_EQ(defaults.plannedSeconds(), 60 + 15);

  // Both sizes are given, so W and H appear; the last field adds no word to the arguments.
  request.graphics = {3, false, 800, 600, true};
  EXPECT_EQ(planSession(request, 4).stages[0].copies[0].args, words({"R", "3", "W", "800", "H", "600"}));
  // The 15 tests share the 3 minutes: 180 / 15 is 12 seconds each, with 15 seconds on top.
  EXPECT_EQ(planSession(request, 4).plannedSeconds(), 15 * 12 + 15);
  // In benchmark mode the minutes are not passed on: there is no R, and the time comes from 16
  // tests of 10 seconds.
  request.graphics = {1, true, 0, 0, false};
  const SessionPlan benchmark = planSession(request, 4);
  EXPECT_TRUE(benchmark.stages[0].copies[0].args.empty()) << "the program's default mode and size";
  EXPECT_EQ(benchmark.stages[0].copies[0].passesAsked, 16);
  EXPECT_EQ(benchmark.plannedSeconds(), 16 * 10 + 15);
  // A width and height of 0 are left out of the arguments, yet the shape reports the size they
  // stand for, 1280 by 720.
  const GraphicsShape shape = graphicsShape(request.graphics);
  EXPECT_EQ((std::vector<int>{shape.tests, shape.testSeconds, shape.width, shape.height}),
            (std::vector<int>{16, 10, 1280, 720}));
}

TEST(SessionPlan, AllIsTheProcessorsThisProcessMayRunOn) {
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(usableCores(), CPU_COUNT(&before));
  // CPU 0 may be barred to this process, so the first allowed one is searched for; the search ends
  // because the mask read above holds at least one.
  int first = 0;
  while (!CPU_ISSET(first, &before)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // The count is kept and the old mask restored before anything is checked, so that a wrong count
  // does not leave the later tests pinned to one CPU.
  const int cores = usableCores();
  ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
  EXPECT_EQ(cores, 1);
  EXPECT_EQ(copiesFor(kAllCores, cores), 1);
}

// Every load at once: each program's own settings in the words each program takes,
// planned past the mix's length on any machine (the mix stops them there).
TEST(SessionPlan, MixSettingsLastPastTheLength) {
  struct Case {
    int minutes;
    std::vector<std::string> burnin, intstress, storestress, vistamark;
  };
  // M for the burn-in is twice the minutes plus one (5 gives 11), S for intstress five times the
  // minutes, and R the minutes themselves. P for storestress grows to 164 and stays there, after
  // which only its M grows, from 4 at six minutes to 8 at ten.
  const std::vector<Case> cases = {
      {1, words({"L", "1", "M", "3"}), words({"K", "65536", "S", "5", "L", "1"}),
       words({"P", "27", "R", "4", "M", "1", "L", "1"}), words({"R", "1"})},
      {5, words({"L", "1", "M", "11"}), words({"K", "65536", "S", "25", "L", "1"}),
       words({"P", "158", "R", "4", "M", "3", "L", "1"}), words({"R", "5"})},
      {6, words({"L", "1", "M", "13"}), words({"K", "65536", "S", "30", "L", "1"}),
       words({"P", "164", "R", "4", "M", "4", "L", "1"}), words({"R", "6"})},
      {10, words({"L", "1", "M", "21"}), words({"K", "65536", "S", "50", "L", "1"}),
       words({"P", "164", "R", "4", "M", "8", "L", "1"}), words({"R", "10"})},
  };
  for (const Case& mix : cases) {
    // A new request each time, as fitToMix writes the loads' settings into the one it is given.
    Request request;
    request.command = "mix";
    request.mix.minutes = mix.minutes;
    request.mix.burnin = 1;
    fitToMix(request);
    const SessionPlan plan = planSession(request, 4);
    ASSERT_EQ(plan.stages.size(), 1u);
    const Stage& stage = plan.stages[0];
    EXPECT_EQ(stage.name, "mix");
    EXPECT_EQ(stage.lengthAsked, 60 * mix.minutes);
    // The stop has its own allowance on top of the length, so lengthAsked and plannedSeconds
    // differ by it.
    EXPECT_EQ(stage.plannedSeconds, 60 * mix.minutes + kMixStopSeconds);
    ASSERT_EQ(stage.copies.size(), 4u);
    EXPECT_EQ(stage.copies[0].args, mix.burnin) << mix.minutes;
    EXPECT_EQ(stage.copies[1].args, mix.intstress) << mix.minutes;
    EXPECT_EQ(stage.copies[2].args, mix.storestress) << mix.minutes;
    EXPECT_EQ(stage.copies[3].args, mix.vistamark) << mix.minutes;
    // The settings said are the length's: the burn-in for the mix's minutes, as it runs.
    EXPECT_EQ(request.burnin.minutes, mix.minutes);
    // The timed part of each lasts the length at the least, however fast the device: the
    // storage copy's reading and repeat read, intstress' twelve tests, Vistamark's tests.
    EXPECT_GT(storageLeastSeconds(request.storage), 60 * mix.minutes) << mix.minutes;
    // Twelve tests of S seconds meet the length exactly: at 5 minutes, 12 x 25 is 300. Hence at
    // least, not more than.
    EXPECT_GE(12 * request.memory.seconds, 60 * mix.minutes) << mix.minutes;
    EXPECT_GE(graphicsShape(request.graphics).tests * graphicsShape(request.graphics).testSeconds, 60 * mix.minutes);
  }
}

TEST(SessionPlan, MixCopiesOfEachLoadWithTheirOwnLogNumbers) {
  Request request;
  request.command = "mix";
  // Minutes first, then the copies of burn-in, memory, storage and graphics.
  request.mix = {1, kAllCores, 2, 1, 1};
  fitToMix(request);
  const SessionPlan plan = planSession(request, 3);
  ASSERT_EQ(plan.stages.size(), 1u);
  std::vector<std::string> labels, loads;
  for (const ProgramRun& run : plan.stages[0].copies) labels.push_back(run.label), loads.push_back(run.load);
  // Numbering starts again at L1 for each load, and Vistamark has no number at all.
  EXPECT_EQ(labels, words({"emberfloat2 L1", "emberfloat2 L2", "emberfloat2 L3", "intstress L1", "intstress L2",
                           "storestress L1", "Vistamark"}));
  EXPECT_EQ(loads, words({"burnin", "burnin", "burnin", "memory", "memory", "storage", "graphics"}));
  EXPECT_EQ(plan.plannedSeconds(), 60 + kMixStopSeconds) << "the length and its stop";

  // The burn-in is left out with kLeftOut, memory and graphics with 0; only the two storage copies
  // remain.
  request.mix = {2, kLeftOut, 0, 2, 0};
  // The same request is fitted again, so settings left from the first mix must not bring a load
  // back.
  fitToMix(request);
  labels.clear();
  const SessionPlan storage = planSession(request, 3);
  for (const ProgramRun& run : storage.stages[0].copies) labels.push_back(run.label);
  EXPECT_EQ(labels, words({"storestress L1", "storestress L2"})) << "0 leaves a load out";
}
