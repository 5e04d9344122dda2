// The data files' names ("%sztestz%d%d": path, log number, file number), how they are
// opened, and their removal.
#pragma once

#include <string>

namespace storestress {

// The name of data file n in the given folder (empty: the current directory).
std::string dataFileName(const std::string& path, int log, int n);

// Sets fileNames for filePath and testlog; false when a name would not fit kNameChars.
bool formFileNames();

// Opens data file n for writing (created, truncated, mode 660) or for reading, with
// direct I/O unless fileCache is set. Returns the descriptor, or -1.
int openForWriting(int n);
int openForReading(int n);

// Removes the first count data files. Only files: a directory of that name stays.
void removeDataFiles(int count);

}  // namespace storestress
