#include "data_files.h"

#include "settings.h"

#include <fcntl.h>
#include <unistd.h>

namespace storestress {

namespace {

int directFlag() { return fileCache ? 0 : O_DIRECT; }

}  // namespace

std::string dataFileName(const std::string& path, int log, int n) {
  return path + "ztestz" + std::to_string(log) + std::to_string(n);
}

bool formFileNames() {
  for (int n = 0; n < files; ++n) {
    fileNames[n] = dataFileName(filePath, testlog, n);
    if (fileNames[n].size() >= kNameChars) return false;
  }
  return true;
}

int openForWriting(int n) {
  return open(fileNames[n].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | directFlag(), 0660);
}

int openForReading(int n) { return open(fileNames[n].c_str(), O_RDONLY | O_CLOEXEC | directFlag()); }

void removeDataFiles(int count) {
  for (int n = 0; n < count && n < files; ++n) unlink(fileNames[n].c_str());
}

}  // namespace storestress
