// The folders' own files on real links, FIFOs, folders and device nodes: the live outputs
// kept off them, what stands where a program writes, and the data files a dead
// storestress copy left taken away, never through a link.
#include "session/folder_files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

using namespace boardsuite;

namespace {

// A fresh results and data folder for each test, a link to results, and a file outside both whose
// content shows whether anything was written or removed through a link.
class FolderFiles : public TempDirTest {
 protected:
  // The base class makes the temporary folder, so it goes first. A failed assertion here keeps the
  // test's body from running.
  void SetUp() override {
    TempDirTest::SetUp();
    ASSERT_EQ(mkdir(path("results").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(path("data").c_str(), 0755), 0);
    ASSERT_EQ(symlink("results", path("linked").c_str()), 0);
    writeFile("victim", "kept\n");
  }
};

TEST_F(FolderFiles, OutputsOnTheFoldersOwnFilesAreRefused) {
  const std::string own = " is one of the results folder's own files: name another file";
  const std::string data = " is the name of a storestress data file in " + path("data") + ": name another file";
  // An empty problem means the name is allowed. Names count only in the folder they belong to, so
  // summary.json is free in data, and numbered names need their digits: logInt.txt, logIntA.txt
  // and ztestz all pass.
  const struct {
    std::string given;
    std::string problem;
  } cases[] = {
      {"results/boardsuite.lock", own},
      {"linked/boardsuite.lock", own},  // the folder resolved, not compared as text
      {"data/../results/summary.json", own},
      {"results/summary.json.partial", own},
      {"results/samples.previous.csv", own},
      {"results/report.svg", own},
      {"results/logInt1.txt", own},
      {"results/log12.txt", own},
      {"results/LoopsLog3.txt", own},
      {"results/IOlog99.txt", own},
      {"results/Thermwatch.txt", own},
      {"results/Vistamark.txt", own},
      {"results/thizPiz.txt", own},
      {"results/thisSpd.txt", own},
      {"results/MH.txt", own},
      {"results/MH2.txt", own},
      {"results/ztestz10", own},
      {"results/SUMMARY.JSON", own},  // one file on a FAT stick
      {"data/ztestz13", data},
      {"results/boardsuite.prom", ""},
      {"results/logInt.txt", ""},
      {"results/logIntA.txt", ""},
      {"results/summary.json.bak", ""},
      {"data/summary.json", ""},
      {"boardsuite.lock", ""},
      {"data/ztestz", ""},
  };
  for (const auto& c : cases) {
    // The message repeats the path as it was given, links and dots included, although the
    // comparison is made on the resolved one.
    const std::string given = path(c.given);
    EXPECT_EQ(ownFileClash("--prometheus", given, path("results"), path("data")),
              c.problem.empty() ? "" : "--prometheus " + given + c.problem)
        << c.given;
  }
  // A results folder not made yet, named through a link to its parent.
  EXPECT_NE(ownFileClash("--samples-jsonl", path("data/new/boardsuite.lock"), path("linked/../data/new/"), ""), "");
  // Neither folder exists yet, but they are different ones, so the shared file name is no clash.
  EXPECT_EQ(ownFileClash("--samples-jsonl", path("data/other/summary.json"), path("data/new"), ""), "");
  // The file itself is missing; the link in its parent is resolved all the same.
  EXPECT_EQ(resolvedPath(path("linked/m.prom")), path("results/m.prom"));
}

TEST_F(FolderFiles, WhatStandsWhereAProgramWrites) {
  writeFile("results/plain", "x\n");
  ASSERT_EQ(symlink(path("victim").c_str(), path("results/link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", path("results/dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(path("results/fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(path("results/folder").c_str(), 0755), 0);
  const int unix_socket = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = path("results/socket");
  // The path must fit with room for its closing zero, which the zeroed address supplies.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  ASSERT_EQ(bind(unix_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing the descriptor leaves the socket's entry in the folder, which is what the check looks
  // at.
  close(unix_socket);
  // An empty answer means a program can write there: nothing is in the way, or a plain file is.
  // Links are reported as links and not followed, so one to a plain file and one to nowhere get
  // the same answer.
  const struct {
    const char* name;
    const char* there;
  } cases[] = {{"missing", ""},         {"plain", ""},        {"link", "is a symbolic link"},
               {"dangling", "is a symbolic link"}, {"fifo", "is a FIFO"}, {"folder", "is a folder"},
               {"socket", "is a socket"}};
  for (const auto& c : cases) EXPECT_EQ(whatIsThere(path("results/") + c.name), c.there) << c.name;
  // Making a device node takes root's rights, so other users skip this case.
  if (geteuid() == 0) {
    ASSERT_EQ(mknod(path("results/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    EXPECT_EQ(whatIsThere(path("results/null")), "is a device node");
  }
}

TEST_F(FolderFiles, EveryFileTheCopiesWrite) {
  Request request;
  request.command = "mix";
  request.out = path("results");
  request.mix.memory = 1;
  // Two storage copies give two sets of data files: the first digit after ztestz is the copy, the
  // last one runs from 0 to 3.
  request.mix.storage = 2;
  fitToMix(request);
  const std::vector<std::string> files = filesWritten(planSession(request, 2), path("data"));
  for (const char* name : {"results/Thermwatch.txt", "results/thizPiz.txt", "results/thisSpd.txt", "results/MH.txt",
                           "results/MH2.txt", "results/log1.txt", "results/log2.txt", "results/logInt1.txt",
                           "results/IOlog1.txt", "results/IOlog2.txt", "results/Vistamark.txt", "data/ztestz10",
                           "data/ztestz13", "data/ztestz20", "data/ztestz23"})
    EXPECT_NE(std::find(files.begin(), files.end(), path(name)), files.end()) << name;
  // The data files belong to the data folder alone, and a file named for the whole session is
  // listed once, not once a copy.
  EXPECT_EQ(std::find(files.begin(), files.end(), path("results/ztestz10")), files.end());
  EXPECT_EQ(std::count(files.begin(), files.end(), path("results/thizPiz.txt")), 1);
}

TEST_F(FolderFiles, LeftDataFilesRemovedNeverThroughALink) {
  for (const char* name : {"ztestz10", "ztestz13", "ztestz571"}) writeFile(std::string("data/") + name, "data");
  // The link and the FIFO carry names of data files, so only their type can keep them out of the
  // list and off the removal.
  ASSERT_EQ(symlink(path("victim").c_str(), path("data/ztestz11").c_str()), 0);
  ASSERT_EQ(mkfifo(path("data/ztestz12").c_str(), 0644), 0);
  writeFile("data/ztestzA", "not the suite's");
  writeFile("data/keep.txt", "not the suite's");
  const std::vector<std::string> found = dataFilesIn(path("data"));
  // The whole list is compared, so this also holds the order and shows that ztestzA, which has no
  // number, is left out.
  EXPECT_EQ(found, (std::vector<std::string>{path("data/ztestz10"), path("data/ztestz13"), path("data/ztestz571")}));

  std::vector<std::string> copyFiles;
  // The four names of copy 1, the link and the FIFO among them. Just 10 and 13 are removed, and
  // the other two are not reported as kept either.
  for (int n = 0; n < 4; ++n) copyFiles.push_back(path("data/ztestz1" + std::to_string(n)));
  const Removal removal = removeRegularFiles(copyFiles);
  EXPECT_EQ(removal.removed, (std::vector<std::string>{path("data/ztestz10"), path("data/ztestz13")}));
  EXPECT_TRUE(removal.kept.empty());
  EXPECT_EQ(removalNotes(removal, "storestress L1 left"),
            std::vector<std::string>{"removed the data files storestress L1 left in " + path("data") +
                                     ": ztestz10, ztestz13"});
  // lstat looks at the link itself; stat would follow it to the victim and miss that the link had
  // gone.
  struct stat there{};
  EXPECT_EQ(lstat(path("data/ztestz11").c_str(), &there), 0);
  EXPECT_TRUE(S_ISLNK(there.st_mode)) << "a link is left as it is";
  EXPECT_EQ(readFile("victim"), "kept\n");
  EXPECT_EQ(lstat(path("data/ztestz12").c_str(), &there), 0);
  // ztestz571 is a data file too, but it was not among the names handed over, so it stays.
  EXPECT_EQ(dataFilesIn(path("data")), std::vector<std::string>{path("data/ztestz571")});
  // The file went in the first removal, and one already missing is no failure to report.
  EXPECT_TRUE(removalNotes(removeRegularFiles({path("data/ztestz10")}), "x").empty()) << "nothing removed, nothing said";
}

}  // namespace
