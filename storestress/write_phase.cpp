#include "write_phase.h"

#include "data_files.h"
#include "patterns.h"

#include "console.h"
#include "cpuidc.h"
#include "results_file.h"

#include <unistd.h>

namespace storestress {

namespace {

void fillBlock(int k, int n) {
  for (int w = 0; w < blockSize; ++w) dataInOut[w] = static_cast<std::uint32_t>(baseData[k]);
  dataInOut[0] = static_cast<std::uint32_t>(n);
}

// Fills and writes every block of the open file; false at the first short write.
bool writeBlocks(int n, int length) {
  for (int r = 0; r < repeats; ++r) {
    for (int k = 0; k < patterns; ++k) {
      fillBlock(k, n);
      if (write(handle, dataInOut, static_cast<std::size_t>(length)) != length) return false;
    }
  }
  return true;
}

}  // namespace

int writeFiles(int length) {
  for (int n = 0; n < files; ++n) {
    cpuidc::start_time();
    handle = openForWriting(n);
    if (handle < 0) {
      std::puts(" Cannot open data file for writing\n");
      std::fprintf(outfile, " Cannot open data file for writing\n\n");
      console::flushBoth(outfile);
      endFile = n + 1;
      return 0;
    }
    // Numbered as the reading's fault lines and the names on disk number the files.
    console::consoleThenFile(outfile, " File %d %7.2f MB ", n, Mbytes);
    // The results file is written out only at line ends, so an interrupted run leaves
    // no half line in it.
    std::fflush(stdout);
    if (!writeBlocks(n, length)) {
      endFile = n + 1;
      std::puts(" Error writing file\n");
      std::fprintf(outfile, " Error writing file\n\n");
      console::flushBoth(outfile);
      close(handle);
      handle = -1;
      return 0;
    }
    close(handle);
    handle = -1;
    cpuidc::end_time();
    totalSecs += cpuidc::secs;
    console::consoleThenFile(outfile, "written in %7.2f seconds \n", cpuidc::secs);
    console::flushBoth(outfile);
  }
  console::consoleThenFile(outfile, "\n");
  console::flushBoth(outfile);
  return 1;
}

}  // namespace storestress
