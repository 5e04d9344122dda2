#include "read_phases.h"

#include "block_check.h"
#include "data_files.h"
#include "patterns.h"

#include "console.h"
#include "cpuidc.h"
#include "results_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace storestress {

namespace {

void cannotOpen() {
  std::puts(" Cannot open data file for reading\n");
  std::fprintf(outfile, " Cannot open data file for reading\n\n");
  console::flushBoth(outfile);
  readFailed = true;
}

void closeAll(const int* handles, int count) {
  for (int n = 0; n < count; ++n) close(handles[n]);
}

// Why a read did not bring the whole block: the system's reason, or how much came.
const char* whyNotRead(ssize_t got, int error, int length) {
  static char shortRead[48];
  if (got < 0) return std::strerror(error);
  std::snprintf(shortRead, sizeof shortRead, "read %zd of %d bytes", got, length);
  return shortRead;
}

// Reads, checks and counts one block of file n, whose pattern is entry k; false once
// errors passed 9.
bool readAndCheck(int fd, int n, int k, int length, ReadCall readBlock) {
  const ssize_t got = readBlock(fd, dataInOut, static_cast<std::size_t>(length));
  if (got != length) {
    const char* why = whyNotRead(got, errno, length);
    console::consoleThenFile(outfile, " Error reading file %d: %s\n\n", n, why);
    console::flushBoth(outfile);
    // The buffer holds no block to check, and the next read is to get the next block.
    lseek(fd, length - (got > 0 ? got : 0), SEEK_CUR);
    return ++errors <= 9;
  }
  if (dataInOut[0] != static_cast<std::uint32_t>(n)) {
    console::consoleThenFile(outfile, " Wrong File Read szzztestz%d instead of szzztestz%d \n\n",
                             static_cast<int>(dataInOut[0]), n);
    console::flushBoth(outfile);
    if (++errors > 9) return false;
  }
  if (checkData(k, n, 0) == 0) {
    console::flushBoth(outfile);
    if (errors > 9) return false;
  }
  return true;
}

void progressLine() {
  std::printf(" Read passes %5d  x %d Files x %7.2f MB in %8.2f minutes\n", passCount, files, Mbytes, totalMins);
  std::fprintf(outfile, " Read passes %5d x %d Files x %7.2f MB in %8.2f minutes\n", passCount, files, Mbytes,
               totalMins);
  console::flushBoth(outfile);
}

// Batches of readBlocks reads of one block until repeatTestSecs have passed, the last
// read of each batch checked; the block's read count, or -1 once errors passed 9.
int timeBlock(int k, int length, ReadCall readBlock) {
  const off_t offset = static_cast<off_t>(k) * length;
  cpuidc::start_time();
  passCount = 0;
  int reads = 0;
  do {
    bool lastWhole = true;
    for (int b = 0; b < readBlocks; ++b) {
      lseek(handle, offset, SEEK_SET);
      const ssize_t got = readBlock(handle, dataInOut, static_cast<std::size_t>(length));
      lastWhole = got == length;
      if (!lastWhole) {
        const char* why = whyNotRead(got, errno, length);
        std::printf(" Error reading file 1: %s\n\n", why);
        std::fprintf(outfile, " Error reading file 1: %s\n\n", why);
        console::flushBoth(outfile);
        if (++errors > 9) return -1;
      }
    }
    passCount += readBlocks;
    passCount2 += readBlocks;
    reads += readBlocks;
    // A block that did not come whole is not checked: the buffer holds something else.
    if (lastWhole && checkData(k, 1, 1) == 0) {
      console::flushBoth(outfile);
      if (errors > 9) return -1;
    }
    cpuidc::end_time();
  } while (cpuidc::secs < repeatTestSecs);
  return reads;
}

}  // namespace

int readFiles(int length, ReadCall readBlock) {
  int handles[files];
  for (int n = 0; n < files; ++n) {
    handles[n] = openForReading(n);
    if (handles[n] < 0) {
      cannotOpen();
      closeAll(handles, n);
      return 0;
    }
  }
  ++passCount;
  for (int r = 0; r < repeats; ++r) {
    for (int k = 0; k < patterns; ++k) {
      for (int t = 1; t <= files; ++t) {
        const int n = sequences[t][k + 1];
        if (!readAndCheck(handles[n], n, k, length, readBlock)) {
          closeAll(handles, files);
          return 0;
        }
      }
    }
  }
  cpuidc::end_time();
  totalMins = cpuidc::secs / 60;
  if (totalMins > countMins) {
    countMins += 0.25;
    progressLine();
  }
  closeAll(handles, files);
  return 1;
}

int readFromBuffer(int length, ReadCall readBlock) {
  handle = openForReading(1);
  if (handle < 0) {
    cannotOpen();
    return 0;
  }
  for (int k = 0; k < patterns; ++k) {
    const int reads = timeBlock(k, length, readBlock);
    if (reads < 0) {
      close(handle);
      handle = -1;
      return 0;
    }
    std::printf(" %6d", reads);
    std::fprintf(outfile, " %6d", reads);
    // The results file is written out at line ends only.
    std::fflush(stdout);
    if ((k + 1) % 11 == 0) {
      console::consoleThenFile(outfile, "\n");
      console::flushBoth(outfile);
    }
    totalMins += cpuidc::secs / 60;
  }
  console::consoleThenFile(outfile, "\n");
  close(handle);
  handle = -1;
  console::flushBoth(outfile);
  return 1;
}

}  // namespace storestress
