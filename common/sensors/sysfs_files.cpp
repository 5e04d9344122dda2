/*
 * Reads small kernel files defensively and turns their text into integers, labels and device
 * lists. File contents come in through readAttribute, and readInteger and readLabel add their own
 * checks to its text. hwmonDevices combines a numbered folder listing with each device's label.
 * Failures come back as an empty optional or a shorter list, so callers need to handle absence
 * rather than errors.
 */
#include "sysfs_files.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace sensors {

std::string sysfsRoot() {
  const char* root = std::getenv(kSysfsRootVariable);
  // A variable set to nothing counts as unset.
  return root != nullptr && *root != '\0' ? root : kSysfsRoot;
}

namespace {

// sysfs attributes fit a page; a larger file is no attribute.
constexpr std::size_t kMostBytes = 4096;

bool isDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string_view withoutNewline(std::string_view text) {
  // Just one newline is dropped; a second stays and makes the integer and label checks fail.
  if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string> readAttribute(const std::string& path) {
  // Non-blocking, so that a FIFO put in a sensor's place cannot hold the reader.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> text;
  // The type is checked on the open descriptor, so it is that of the very file read, even if the
  // path is replaced meanwhile.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // The spare byte tells a full page from a larger file: 4096 bytes come back as a short read of
    // 4097, while 4097 fill the buffer and give none.
    char buffer[kMostBytes + 1];
    std::size_t have = 0;
    for (;;) {
      const std::size_t wanted = sizeof buffer - have;
      const ssize_t got = read(fd, buffer + have, wanted);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) break;
      have += static_cast<std::size_t>(got);
      // sysfs gives an attribute whole in one read: a short read is its end.
      if (static_cast<std::size_t>(got) < wanted) {
        text.emplace(buffer, have);
        break;
      }
      if (have == sizeof buffer) break;
    }
  }
  close(fd);
  return text;
}

std::optional<long long> parseInteger(std::string_view text) {
  text = withoutNewline(text);
  const bool negative = !text.empty() && text.front() == '-';
  // A lone "-" leaves no digits and is refused, as are a plus sign and spaces.
  if (!isDigits(negative ? text.substr(1) : text)) return std::nullopt;
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for long long gives none rather than a clipped value.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<long long> readInteger(const std::string& path) {
  const auto text = readAttribute(path);
  return text ? parseInteger(*text) : std::nullopt;
}

std::optional<std::string> readLabel(const std::string& path) {
  const auto text = readAttribute(path);
  if (!text) return std::nullopt;
  const std::string_view label = withoutNewline(*text);
  if (label.empty() || label.size() > 64) return std::nullopt;
  if (!std::all_of(label.begin(), label.end(), [](char c) { return c >= ' ' && c <= '~'; })) return std::nullopt;
  return std::string(label);
}

std::vector<std::pair<long, std::string>> numberedEntries(const std::string& folder, std::string_view prefix,
                                                          std::string_view suffix) {
  // Entries met before a listing fails midway are still returned.
  std::vector<std::pair<long, std::string>> found;
  std::error_code error;
  // Incremented by hand: the range-for's increment throws on a folder that fails midway.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    // The name must be strictly longer than prefix and suffix together, so they cannot overlap and
    // something is left for the number.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    const std::string_view number =
        std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    long index = 0;
    // Nine digits fit even a 32-bit long, so the conversion below cannot overflow and its result
    // needs no check.
    if (!isDigits(number) || number.size() > 9) continue;
    std::from_chars(number.data(), number.data() + number.size(), index);
    found.emplace_back(index, it->path().string());
  }
  // Sorting by number puts hwmon2 before hwmon10, which text order would not.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<HwmonDevice> hwmonDevices(const std::string& sysfs) {
  std::vector<HwmonDevice> devices;
  for (const auto& [index, folder] : numberedEntries(sysfs + "/class/hwmon", "hwmon", "")) {
    devices.push_back({folder, readLabel(folder + "/name").value_or("hwmon" + std::to_string(index))});
  }
  return devices;
}

}  // namespace sensors
