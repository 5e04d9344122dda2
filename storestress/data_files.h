// The data files' names ("%sztestz%d%d": path, log number, file number), how they are
// opened, and their removal, also when the program is ended by Ctrl-C or SIGTERM.
#pragma once

#include <string>

namespace storestress {

// The name of data file n in the given folder (empty: the current directory).
std::string dataFileName(const std::string& path, int log, int n);

// Sets fileNames for filePath and testlog; false when a name would not fit kNameChars.
bool formFileNames();

// Opens data file n for writing (created, truncated, mode 660) or for reading, with
// direct I/O unless fileCache is set. Returns the descriptor, or -1. Only a regular file
// is opened, never through a link and never waiting on a FIFO; for writing it must be
// the name's only link, and what else holds the name is said on standard error.
int openForWriting(int n);
int openForReading(int n);

// Removes the first count data files: only those this program opened for writing, while
// their names still lead to them (a folder, a link or a FIFO of that name stays).
void removeDataFiles(int count);

// From now on Ctrl-C or SIGTERM first removes the data files opened for writing so far,
// then ends the program as the signal's earlier handler would. Installed once.
void removeDataFilesWhenEnded();

// While the user is asked whether to keep the data files, ending the program keeps them.
void keepDataFilesWhenEnded(bool keep);

}  // namespace storestress
