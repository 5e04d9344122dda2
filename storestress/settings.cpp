#include "settings.h"

namespace storestress {

int repeats;
int patterns;
int repeatTestSecs;
double testMins;
const char version[30] = "for ARM v2.0";
bool fileCache;
bool dontRead;
bool listTables;
int testlog;
bool pathGiven;
std::string filePath;

char logfile[20];
FILE* outfile;
double Mbytes;
void* uadataInOut;
std::uint32_t* dataInOut;
std::string fileNames[files];
int errors;
bool readFailed;
int endFile;
double totalSecs;
double realSecs;
double totalMins;
double countMins;
int passCount;
int passCount2;
int handle;

// In 64 bits: R is unbounded, and its product with 164 blocks of 64 KB soon passes the
// int range, which would let an impossible size through the free-space check.
double fileMbytes() { return static_cast<double>(static_cast<long long>(repeats) * patterns * (dataSize / 1024)) / 1024; }

void resetSettings() {
  repeats = 16;
  patterns = kMaxPatterns;
  repeatTestSecs = 1;
  testMins = 2.0;
  fileCache = false;
  dontRead = false;
  listTables = false;
  testlog = 0;
  pathGiven = false;
  filePath.clear();
  logfile[0] = '\0';
  outfile = nullptr;
  Mbytes = 0;
  uadataInOut = nullptr;
  dataInOut = nullptr;
  for (std::string& name : fileNames) name.clear();
  errors = 0;
  readFailed = false;
  endFile = 0;
  totalSecs = 0;
  realSecs = 0;
  totalMins = 0;
  countMins = 0;
  passCount = 0;
  passCount2 = 0;
  handle = -1;
}

}  // namespace storestress
