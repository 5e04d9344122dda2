// The check's own sub-folder of the folder it checks: made anew, never through a link,
// with a lock held while the check runs, so that a later check tells a live check's
// sub-folder from a killed one's and removes only the latter.
#pragma once

#include "direct_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cardcheck {

inline constexpr const char* kLockName = "lock";

// "boardsuite-card-<16 hex digits>": a check's sub-folder.
bool isSubFolderName(const std::string& name);
std::string subFolderName(const std::string& tagHex);

class OwnFolder {
 public:
  // Makes folder/boardsuite-card-<tagHex> (0700) and its lock, taken. None on failure,
  // with problem in words.
  static std::optional<OwnFolder> make(const std::string& folder, const std::string& tagHex, std::string& problem);

  OwnFolder(OwnFolder&&) noexcept;
  OwnFolder& operator=(OwnFolder&&) = delete;
  ~OwnFolder();

  const std::string& path() const { return path_; }
  // Whether the lock file took O_DIRECT: the file system's answer for the check's files.
  bool direct() const { return lock_.direct(); }

  // The fill and speed files removed (keepFill: the fill files kept, and the sub-folder
  // with them); then the lock and, where empty, the sub-folder. The fill files removed.
  std::uint64_t removeFiles(bool keepFill);

 private:
  OwnFolder(std::string path, std::string name, std::string tagHex, int parent, DirectFile lock);
  std::string path_, name_, tagHex_;
  int parent_ = -1;
  DirectFile lock_;
};

struct Leftover {
  std::string tagHex;
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  bool folderRemoved = false;
};

// The sub-folders of folder that a check left whose lock no live check holds, but
// ownName: their fill and speed files (regular files of those names only) and, where
// that empties them, the sub-folders themselves removed. A link is never followed, and a
// sub-folder without a lock (kept with --keep, or being made) is left alone.
std::vector<Leftover> removeLeftovers(const std::string& folder, const std::string& ownName);

}  // namespace cardcheck
