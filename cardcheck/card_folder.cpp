/*
 * Makes a check's sub-folder with a lock file held by flock, empties it again when the check is
 * done, and sweeps up sub-folders of earlier checks whose lock is free. Removal goes through open
 * directory descriptors and looks at names without following links, so a link put in a file's or
 * sub-folder's place is left alone. An OwnFolder comes only from make() or a move, and nothing
 * leaves the disk at its end unless removeFiles() is called.
 */
#include "card_folder.h"

#include "card_lines.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace cardcheck {

namespace {

bool hexDigits(const std::string& text, std::size_t from, std::size_t count) {
  // Checked first, so that the loop stays inside the string.
  if (text.size() < from + count) return false;
  for (std::size_t i = from; i < from + count; ++i)
    if (!((text[i] >= '0' && text[i] <= '9') || (text[i] >= 'a' && text[i] <= 'f'))) return false;
  return true;
}

// fill-<tag>-NNNN (four digits or more) and speed-<tag>: the only names a check removes.
bool isCheckFile(const std::string& name, const std::string& tagHex, bool fill, bool speed) {
  if (speed && name == "speed-" + tagHex) return true;
  const std::string head = "fill-" + tagHex + "-";
  // At least four characters must follow the head, all digits: fill-<tag>-0001 and
  // fill-<tag>-12345 match, fill-<tag>-001 and fill-<tag>-0001x do not.
  if (!fill || name.compare(0, head.size(), head) != 0 || name.size() < head.size() + 4) return false;
  return name.find_first_not_of("0123456789", head.size()) == std::string::npos;
}

struct Cleared {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
};

// Regular files only, each looked at where it lies: a link of a check file's name stays.
Cleared clearFiles(int folder, const std::string& tagHex, bool fill, bool speed) {
  Cleared cleared;
  // closedir() closes the descriptor the listing was opened on, so the listing gets a copy and
  // folder stays usable for the calls below and for the caller.
  const int copy = ::dup(folder);
  DIR* listing = copy < 0 ? nullptr : ::fdopendir(copy);
  if (listing == nullptr) {
    if (copy >= 0) ::close(copy);
    return cleared;
  }
  // All names are read before the first unlink, because what readdir() returns is not certain
  // while entries are being removed.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  ::closedir(listing);
  for (const std::string& name : names) {
    struct stat about {};
    // The name is tested first, so other files are not even looked at. A file that cannot be
    // removed is passed over and not counted.
    if (!isCheckFile(name, tagHex, fill, speed) || ::fstatat(folder, name.c_str(), &about, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(about.st_mode) || ::unlinkat(folder, name.c_str(), 0) != 0)
      continue;
    ++cleared.files;
    cleared.bytes += static_cast<std::uint64_t>(about.st_size);
  }
  return cleared;
}

void removeLock(int folder) {
  struct stat about {};
  if (::fstatat(folder, kLockName, &about, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(about.st_mode))
    ::unlinkat(folder, kLockName, 0);
}

int openFolder(int parent, const char* name) {
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool isSubFolderName(const std::string& name) {
  const std::string prefix = card::kSubFolderPrefix;
  // The exact length rules out anything after the 16 digits.
  return name.size() == prefix.size() + 16 && name.compare(0, prefix.size(), prefix) == 0 &&
         hexDigits(name, prefix.size(), 16);
}

std::string subFolderName(const std::string& tagHex) { return card::kSubFolderPrefix + tagHex; }

OwnFolder::OwnFolder(std::string path, std::string name, std::string tagHex, int parent, DirectFile lock)
    : path_(std::move(path)), name_(std::move(name)), tagHex_(std::move(tagHex)), parent_(parent),
      lock_(std::move(lock)) {}

// other is left with -1, so its destructor does not close the descriptor that now belongs here.
OwnFolder::OwnFolder(OwnFolder&& other) noexcept
    : path_(std::move(other.path_)), name_(std::move(other.name_)), tagHex_(std::move(other.tagHex_)),
      parent_(std::exchange(other.parent_, -1)), lock_(std::move(other.lock_)) {}

OwnFolder::~OwnFolder() {
  if (parent_ >= 0) ::close(parent_);
}

std::optional<OwnFolder> OwnFolder::make(const std::string& folder, const std::string& tagHex, std::string& problem) {
  const std::string name = subFolderName(tagHex);
  const std::string path = folder + "/" + name;
  // Kept open in the OwnFolder, so that the later removal acts on this very folder even if its
  // path has come to name another.
  const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) {
    problem = folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  // Made anew: a name already taken, by a link or anything else, is not used.
  if (::mkdirat(parent, name.c_str(), 0700) != 0) {
    problem = "cannot make " + path + ": " + std::strerror(errno);
    ::close(parent);
    return std::nullopt;
  }
  DirectFile lock = DirectFile::create(path + "/" + kLockName);
  // LOCK_NB fails at once where another process holds the lock, instead of waiting for it.
  if (!lock.isOpen() || ::flock(lock.fd(), LOCK_EX | LOCK_NB) != 0) {
    // Worded before the clean-up, whose calls may change errno.
    problem = "cannot make " + path + "/" + kLockName + ": " + std::strerror(errno);
    lock.close();
    // The sub-folder was made above, so a failure takes it away again, lock first, since only an
    // empty folder can be removed.
    if (const int made = openFolder(parent, name.c_str()); made >= 0) {
      removeLock(made);
      ::close(made);
    }
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    ::close(parent);
    return std::nullopt;
  }
  return OwnFolder(path, name, tagHex, parent, std::move(lock));
}

std::uint64_t OwnFolder::removeFiles(bool keepFill) {
  const int folder = openFolder(parent_, name_.c_str());
  if (folder < 0) return 0;
  const Cleared cleared = clearFiles(folder, tagHex_, !keepFill, true);
  // Without its lock a kept sub-folder is no killed check's: a later check leaves it.
  removeLock(folder);
  // The name goes before the lock is let go. The other way round, a sweep could find the lock free
  // and clear a sub-folder that was to be kept.
  lock_.close();
  ::close(folder);
  // Fails, and leaves the folder, while anything else still lies in it.
  if (!keepFill) ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
  return keepFill ? 0 : cleared.files;
}

std::vector<Leftover> removeLeftovers(const std::string& folder, const std::string& ownName) {
  std::vector<Leftover> found;
  const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened gives the same empty list as one with nothing left over.
  if (parent < 0) return found;
  std::vector<std::string> names;
  if (const int copy = ::dup(parent); copy >= 0) {
    if (DIR* listing = ::fdopendir(copy)) {
      while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
      ::closedir(listing);
    } else {
      ::close(copy);
    }
  }
  for (const std::string& name : names) {
    if (!isSubFolderName(name) || name == ownName) continue;
    const int sub = openFolder(parent, name.c_str());  // a link in its place: ELOOP
    if (sub < 0) continue;
    // O_NONBLOCK keeps the open from hanging on a FIFO of that name, which the S_ISREG test then
    // turns away.
    const int lock = ::openat(sub, kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat about {};
    // Held: a live check's. The lock goes with the holder's last descriptor, so only a
    // check that ended without removing it leaves one free.
    if (lock < 0 || ::fstat(lock, &about) != 0 || !S_ISREG(about.st_mode) || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      if (lock >= 0) ::close(lock);
      ::close(sub);
      continue;
    }
    Leftover leftover;
    leftover.tagHex = name.substr(std::strlen(card::kSubFolderPrefix));
    // The flock taken above stays held while the files go, so another sweep that meets it skips
    // this sub-folder.
    const Cleared cleared = clearFiles(sub, leftover.tagHex, true, true);
    leftover.files = cleared.files;
    leftover.bytes = cleared.bytes;
    removeLock(sub);
    ::close(lock);
    ::close(sub);
    leftover.folderRemoved = ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
    // Listed even when no file was removed or the folder could not be, which folderRemoved tells.
    found.push_back(leftover);
  }
  ::close(parent);
  return found;
}

}  // namespace cardcheck
