// The verdict of copies whose results files the programs made: clean, with a spoiled
// word, a copy that died part-way, a file cut short; and how the copies make the whole.
#include "judge/verdict.h"
#include "program_fixtures.h"
#include "temp_dir.h"

#include <csignal>
#include <gtest/gtest.h>

using namespace boardsuite;

// The fixture programs write config.txt and their results files under bare names, so these tests
// run in a temporary folder. The two helpers build records that would pass as they stand; each
// test then changes only what it is about.
class VerdictOfCopies : public TempDirTest {
 protected:
  // The run is the burn-in with log number 1, which is why the expected problems name log1.txt
  // whatever text is given. No text means a results file that could not be read, which is not the
  // same as an empty one. For a copy ended by a signal, callers pass both the signal and the
  // status 128 + signal.
  static CopyRecord copy(std::optional<std::string> text, std::optional<int> status = 0, int signal = 0) {
    CopyRecord record;
    record.run = burninRun(BurninSettings{}, 1);
    record.stage = "burnin";
    record.started = true;
    record.startedAt = 0.1;
    record.text = std::move(text);
    record.status = status;
    record.signal = signal;
    return record;
  }
  // The monitor is marked as started, so that the copies and the interruption are what varies
  // between the tests.
  static SessionRecord session(std::vector<CopyRecord> copies, bool interrupted = false) {
    SessionRecord record;
    record.copies = std::move(copies);
    record.monitor.started = true;
    record.interrupted = interrupted;
    return record;
  }
};

TEST_F(VerdictOfCopies, CleanRun) {
  const CopyVerdict verdict = judgeCopy(copy(fixtures::burninLog()));
  EXPECT_TRUE(verdict.sound());
  EXPECT_EQ(verdict.passes, 4);
  EXPECT_EQ(verdict.passesExpected, 4);
  ASSERT_TRUE(verdict.speed.has_value());
  // The speeds are really measured and differ from machine to machine, so only their order can be
  // checked.
  EXPECT_LE(verdict.speed->min, verdict.speed->median);
  EXPECT_LE(verdict.speed->median, verdict.speed->max);
  const Verdict whole = judge(session({copy(fixtures::burninLog())}));
  EXPECT_TRUE(whole.pass);
  EXPECT_EQ(whole.exitStatus, kSound);
}

TEST_F(VerdictOfCopies, SpoiledWordFailsWithStatusOne) {
  const CopyVerdict verdict = judgeCopy(copy(fixtures::burninLog(1, 2)));
  EXPECT_FALSE(verdict.sound());
  EXPECT_EQ(verdict.errors, 1);
  // A wrong result the program found itself is counted in errors. Problems are for a run that
  // ended badly or a file that is not whole, and this file is whole.
  EXPECT_TRUE(verdict.problems.empty());
  // One clean copy beside the spoiled one: a single failing copy fails the session, and with
  // kErrorReported, since the run itself was made.
  const Verdict whole = judge(session({copy(fixtures::burninLog(2)), copy(fixtures::burninLog(1, 2))}));
  EXPECT_FALSE(whole.pass);
  EXPECT_EQ(whole.exitStatus, kErrorReported);
}

TEST_F(VerdictOfCopies, CopyThatDiedPartWay) {
  const std::string whole = fixtures::burninLog();
  // Finds the second "   Yes" line and keeps the text through its newline; 7 is the marker's
  // length. Ending on a whole line matters: the problem expected below says nothing of a line cut
  // short.
  const std::string twoPasses = whole.substr(0, whole.find("   Yes\n", whole.find("   Yes\n") + 1) + 7);
  const CopyVerdict verdict = judgeCopy(copy(twoPasses, 128 + SIGKILL, SIGKILL));
  EXPECT_FALSE(verdict.sound());
  EXPECT_EQ(verdict.passes, 2);
  ASSERT_EQ(verdict.problems.size(), 2u);
  // How the copy ended comes first, what its file lacks second.
  EXPECT_EQ(verdict.problems[0], "died of signal KILL");
  EXPECT_EQ(verdict.problems[1], "log1.txt ends after pass 2 of 4, without its End line");
  // The two passes it made hold no error, so the session is not made rather than failed by a wrong
  // result.
  EXPECT_EQ(judge(session({copy(twoPasses, 128 + SIGKILL, SIGKILL)})).exitStatus, kNotMade);
}

TEST_F(VerdictOfCopies, TruncatedFile) {
  // All four passes are there and the status is 0, yet without the whole End line the copy is not
  // sound.
  const CopyVerdict verdict = judgeCopy(copy(fixtures::cutInside(fixtures::burninLog(), "End at")));
  EXPECT_FALSE(verdict.sound());
  ASSERT_EQ(verdict.problems.size(), 1u);
  EXPECT_EQ(verdict.problems[0], "log1.txt ends after pass 4 of 4, without its End line (the last line is cut short)");
}

TEST_F(VerdictOfCopies, WhatIsMissingAndWhere) {
  struct Case {
    CopyRecord record;
    std::string problem;
    bool cutShort = true;  // its own, not the stop's
  };
  CopyRecord notStarted = copy(std::nullopt, std::nullopt);
  notStarted.started = false;
  // The reason for the failed start is passed on word for word as the problem.
  notStarted.startProblem = "cannot start /x/emberfloat2: No such file or directory";
  CopyRecord complained = copy(std::string(), 3);
  // What the program wrote to its standard error is put in brackets after the status, without its
  // final newline.
  complained.complaints = "emberfloat2: cannot write log1.txt: No space left on device\n";
  CopyRecord stopped = copy(std::string(), 128 + SIGTERM, SIGTERM);
  stopped.stoppedHere = true;
  // Not started and with no start problem: the session never got to this copy, so the lack is not
  // the copy's own and cutShort() is false.
  CopyRecord heldBack = copy(std::nullopt, std::nullopt);
  heldBack.started = false;
  const Case cases[] = {
      {notStarted, "cannot start /x/emberfloat2: No such file or directory"},
      {copy(std::nullopt), "log1.txt cannot be read"},
      {copy(std::string()), "log1.txt no burn-in title line"},
      {complained, "ended with status 3 (emberfloat2: cannot write log1.txt: No space left on device)"},
      {stopped, "was stopped by the interruption after 0 passes", false},
      {heldBack, "was not started", false},
  };
  for (const Case& c : cases) {
    const CopyVerdict verdict = judgeCopy(c.record);
    // Stops the test here if the list is empty, because the next check reads its first entry. Only
    // that entry is compared; others may follow it.
    ASSERT_FALSE(verdict.problems.empty()) << c.problem;
    EXPECT_EQ(verdict.problems[0], c.problem);
    EXPECT_FALSE(verdict.sound());
    EXPECT_EQ(verdict.cutShort(), c.cutShort) << c.problem;
  }
}

// Vistamark's results file and standard error from a run where EGL would not start.
TEST_F(VerdictOfCopies, GraphicsWithoutADisplayIsNotMade) {
  CopyRecord record = copy(fixtures::fileText(SUITE_BOARDSUITE_FIXTURES "/Vistamark-no-display.txt"), 128 + SIGABRT,
                           SIGABRT);
  record.run = graphicsRun(GraphicsSettings{});
  record.stage = "graphics";
  record.complaints = fixtures::fileText(SUITE_BOARDSUITE_FIXTURES "/Vistamark-no-display.stderr");
  const CopyVerdict verdict = judgeCopy(record);
  EXPECT_FALSE(verdict.sound());
  // The program never got as far as a test, so there is no wrong result to count, only a run that
  // was not made.
  EXPECT_EQ(verdict.errors, 0);
  ASSERT_EQ(verdict.problems.size(), 2u);
  // rfind with position 0 matches at the very start or not at all, so this asks whether the
  // problem begins with the text. The signal and the explanation of the failed check are joined in
  // one problem.
  EXPECT_EQ(verdict.problems[0].rfind("died of signal ABRT: could not set up its display: the check "
                                      "`((EGLBoolean)0) != result' failed (EGL would not initialise",
                                      0),
            0u)
      << verdict.problems[0];
  EXPECT_EQ(verdict.problems[1], "Vistamark.txt ends after test 0 of 15, without its End Time line");
  const Verdict whole = judge(session({record}));
  EXPECT_FALSE(whole.pass);
  EXPECT_EQ(whole.exitStatus, kNotMade);
}

TEST_F(VerdictOfCopies, InterruptedRunNeverPasses) {
  // The copy is the same clean one that passes above; the interruption alone withholds the pass.
  const Verdict whole = judge(session({copy(fixtures::burninLog())}, true));
  EXPECT_FALSE(whole.pass);
  EXPECT_EQ(whole.exitStatus, kNotMade);
  EXPECT_FALSE(judge(session({})).pass) << "a session without copies made nothing";
}

TEST(SpeedRange, MinimumMedianMaximum) {
  EXPECT_FALSE(speedRange({}).has_value());
  const auto odd = speedRange({{15, 30, true}, {15, 10, true}, {15, 20, true}});
  EXPECT_EQ(odd->min, 10);
  EXPECT_EQ(odd->median, 20);
  EXPECT_EQ(odd->max, 30);
  // With an even count the median is the mean of the middle two, (20 + 30) / 2, and the passes
  // need not come sorted.
  EXPECT_EQ(speedRange({{15, 40, true}, {15, 10, true}, {15, 20, true}, {15, 30, true}})->median, 25);
}

// A mix's copy that fails or dies well before the length asked is said; one that went
// to its end sound, one stopped, or one ending near the length, is not.
TEST_F(VerdictOfCopies, EarlyEndInAMix) {
  // The stage begins at 2, and the time a copy lasted is counted from there: an end at 16.2 gives
  // 14.2 seconds, said as 0:14. Counted from the copy's own start at 0.1 it would be 0:16. An end
  // at 46.0 is 44 seconds and is said, one at 47.1 is 45.1 and near enough to the 60 asked not to
  // be. An end of -1 gives no note.
  const StageTime mix{"mix", 2, 70, 60};
  const std::string whole = fixtures::burninLog();
  const std::string twoPasses = whole.substr(0, whole.find("   Yes\n", whole.find("   Yes\n") + 1) + 7);
  const struct {
    double endedAt;
    bool died;
    bool stoppedHere;
    std::string stage;
    double lengthAsked;
    std::optional<std::string> said;
  } cases[] = {
      {16.2, true, false, "mix", 60, "emberfloat2 L1 ended early: after 0:14 of the 1:00 asked"},
      {46.0, true, false, "mix", 60, "emberfloat2 L1 ended early: after 0:44 of the 1:00 asked"},
      {16.2, false, false, "mix", 60, std::nullopt},
      {47.1, true, false, "mix", 60, std::nullopt},
      {16.5, true, true, "mix", 60, std::nullopt},
      {-1, true, false, "mix", 60, std::nullopt},
      {16.5, true, false, "burnin", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    CopyRecord record = c.died ? copy(twoPasses, 128 + SIGKILL, SIGKILL) : copy(whole);
    record.stage = c.stage;
    record.endedAt = c.endedAt;
    record.stoppedHere = c.stoppedHere;
    StageTime stage = mix;
    stage.name = c.stage;
    stage.lengthAsked = c.lengthAsked;
    EXPECT_EQ(earlyEnd(record, stage), c.said) << c.endedAt;
    // The local variable hides the helper of the same name, hence this->.
    SessionRecord session = this->session({record});
    session.stages = {stage};
    const std::vector<std::string> notes = judge(session).notes;
    // The whole list is compared, so a note that should not be there fails the test as much as a
    // missing one.
    EXPECT_EQ(notes, c.said ? std::vector<std::string>{*c.said} : std::vector<std::string>{}) << c.endedAt;
  }
}

// A mix's copy stopped at the length is complete up to its last whole pass, whatever
// program it is: no fault, no count of passes it was not meant to reach. Cut inside a
// line, killed when it would not end, or with a failed check, it is not.
TEST_F(VerdictOfCopies, StoppedAtTheLength) {
  // The text up to the end of the line holding marker's n-th appearance.
  const auto through = [](const std::string& text, const std::string& marker, int n) {
    std::size_t at = 0;
    // The search goes on one character past the last find, so each round reaches the next
    // appearance. The marker has to appear at least n times.
    for (int i = 0; i < n; ++i) at = text.find(marker, i == 0 ? 0 : at + 1);
    return text.substr(0, text.find('\n', at) + 1);
  };
  const std::string burnin = fixtures::burninLog();
  const std::string intstress = fixtures::intstressLog();
  const std::string storestress = fixtures::storestressLog({"P", "1", "R", "2", "S", "1"});
  // A pass count of -1 means: as many as a whole run's file gives, worked out in the loop.
  const struct Case {
    ProgramRun run;
    std::string text;
    int signal;
    int passes;
    std::vector<std::string> problems;
    int errors = 0;
  } cases[] = {
      {burninRun(BurninSettings{}, 1), through(burnin, "   Yes\n", 2), SIGTERM, 2, {}},
      {intstressRun(MemorySettings{}, 1), through(intstress, "Result OK", 6), SIGTERM, 6, {}},
      // Its passes are as many as the whole run's: how many a real run rates depends on the
      // machine's speed (a pass the clock saw take no time is not rated).
      {storageRun(StorageSettings{}, 1), through(storestress, " read passes of ", 1), SIGTERM, -1, {}},
      {burninRun(BurninSettings{}, 1), through(burnin, "   Yes\n", 2), SIGINT, 2, {}},
      {burninRun(BurninSettings{}, 1), fixtures::cutInside(burnin, "   Yes\n", 3), SIGTERM, 2,
       {"log1.txt ends after pass 2 of 4, without its End line (the last line is cut short)"}},
      {burninRun(BurninSettings{}, 1), through(burnin, "   Yes\n", 2), SIGKILL, 2,
       {"did not end when stopped at the length: killed"}},
      {burninRun(BurninSettings{}, 1), through(fixtures::burninLog(1, 2), "   No\n", 1), SIGTERM, 2, {}, 1},
  };
  for (const Case& c : cases) {
    CopyRecord record = copy(c.text, 128 + c.signal, c.signal);
    record.run = c.run;
    record.stage = "mix";
    record.stoppedHere = true;
    // Both flags are set: the session stopped the copy, and did so because the length was reached.
    // The second turns the missing End line from a problem into the expected end.
    record.stoppedAtLength = true;
    const CopyVerdict verdict = judgeCopy(record);
    int passes = c.passes;
    // The storage text was cut after its read passes line, and the uncut file is judged with the
    // same run to learn how many passes this machine made.
    if (passes < 0) {
      CopyRecord whole = copy(storestress);
      whole.run = c.run;
      passes = judgeCopy(whole).passes;
      ASSERT_GT(passes, 0);
    }
    EXPECT_EQ(verdict.passes, passes) << c.run.label << " " << c.signal;
    EXPECT_EQ(verdict.problems, c.problems) << c.run.label << " " << c.signal;
    EXPECT_EQ(verdict.errors, c.errors) << c.run.label;
    // The two things that make a copy unsound are a problem and an error. The killed copy has the
    // first, the one with the spoiled word the second, and each is enough.
    EXPECT_EQ(verdict.sound(), c.problems.empty() && c.errors == 0) << c.run.label;
    EXPECT_FALSE(verdict.stopped) << "its share ran whole: a fault there is its own";
    if (c.problems.empty()) {
      EXPECT_EQ(verdict.passesExpected, 0) << "no count beside the passes";
    }
    const SessionRecord session = this->session({record});
    EXPECT_EQ(judge(session).pass, verdict.sound()) << c.run.label;
    EXPECT_TRUE(judge(session).notes.empty());
  }
  // The same stop without the length (Ctrl-C) is the stop's.
  CopyRecord interrupted = copy(through(burnin, "   Yes\n", 2), 128 + SIGTERM, SIGTERM);
  // Without stoppedAtLength the copy is held to its four passes again, and the missing End line is
  // a problem.
  interrupted.stoppedHere = true;
  EXPECT_EQ(judgeCopy(interrupted).problems,
            (std::vector<std::string>{"was stopped by the interruption after 2 passes",
                                      "log1.txt ends after pass 2 of 4, without its End line"}));
}
