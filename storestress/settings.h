// The storage stress test's process-wide settings, as the options leave them, and the run
// state that the driver, the write phase and the reading phases share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace storestress {

inline constexpr int files = 4;            // data files
inline constexpr int blockSize = 16384;    // 32-bit words per block
inline constexpr int dataSize = 65536;     // bytes per block: every read and write
inline constexpr int readBlocks = 20;      // reads per timing check of the repeat read
inline constexpr int kMaxPatterns = 164;
inline constexpr std::size_t kNameChars = 4096;  // a data file name with its terminator

extern int repeats;         // option R: the pattern list written this often into each file
extern int patterns;        // option P: patterns used, at most 164
extern int repeatTestSecs;  // option S: seconds each block is read in the repeat read
extern double testMins;     // options M and P: minimum minutes of the main reading phase
extern const char version[30];
extern bool fileCache;      // option C: cached I/O, no O_DIRECT
extern bool dontRead;       // option D: write only
extern bool listTables;     // option O: the pattern and order tables in the results file
extern int testlog;         // option L: 0 to 99
extern bool pathGiven;      // option F was given
extern std::string filePath;  // option F, with "/" appended; empty for the current directory

extern char logfile[20];
extern FILE* outfile;
extern double Mbytes;       // size of one data file in MB
extern void* uadataInOut;   // the allocation behind dataInOut
extern std::uint32_t* dataInOut;  // the page-aligned block buffer
extern std::string fileNames[files];
extern int errors;          // faults found while reading; reading stops past 9
extern bool readFailed;     // a data file could not be opened for reading
extern int endFile;         // data files to remove after a failed write phase
extern double totalSecs;
extern double realSecs;
extern double totalMins;
extern double countMins;
extern int passCount;
extern int passCount2;
extern int handle;

// The size of one data file in MB for the current repeats and patterns.
double fileMbytes();

// Everything back to its start value: the program starts so, tests between runs.
void resetSettings();

}  // namespace storestress
