// The kernel log's reader against a plain read loop in the same run: over a file of
// 100,000 records in /dev/kmsg's format (a flood, as a failing card gives), and over the
// real /dev/kmsg's ring from its oldest record, where the reader's own work per record
// (parse, class, tally) is added to the same reads. Prints each's time and the ratio.
#include "kernel_log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

const char* const kLines[] = {
    "mmc0: Timeout waiting for hardware interrupt.",
    "Buffer I/O error on dev mmcblk0p2, logical block 524289, lost async page write",
    "usb 1-1.3: reset high-speed USB device number 4 using dwc_otg",
    "NET: Registered PF_INET6 protocol family",
    "EXT4-fs error (device mmcblk0p2): ext4_find_entry:1463: inode #2: comm systemd: reading directory lblock 0",
};

// A plain loop: read until the end, counting the lines.
long long plainFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
  std::vector<char> buffer(16384);
  long long lines = 0;
  for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0;)
    lines += std::count(buffer.data(), buffer.data() + got, '\n');
  close(fd);
  return lines;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string path = "/tmp/kernel_log_bench." + std::to_string(getpid());
  {
    std::FILE* file = std::fopen(path.c_str(), "w");
    const double now = kernel_log::KernelLog::monotonicNow();
    for (int i = 0; i < 100000; ++i)
      std::fprintf(file, "3,%d,%lld,-;%s\n", i, static_cast<long long>((now - 1) * 1e6) + i, kLines[i % 5]);
    std::fclose(file);
  }
  std::vector<double> plain, reader;
  long long counted = 0;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    const long long lines = plainFile(path);
    plain.push_back(seconds(start));
    start = Clock::now();
    kernel_log::KernelLog log(path, kernel_log::KernelLog::monotonicNow() - 2);
    log.readNow();
    const kernel_log::Seen seen = log.finish();
    reader.push_back(seconds(start));
    counted = seen.of(kernel_log::Class::storage).count;
    if (lines != 100000) std::fprintf(stderr, "the plain loop read %lld lines\n", lines);
  }
  unlink(path.c_str());
  std::printf("file of 100000 records: plain loop %.2f ms, reader %.2f ms (%.0f records/s, %lld storage), ratio %.2f\n",
              median(plain) * 1e3, median(reader) * 1e3, 100000 / median(reader), counted,
              median(reader) / median(plain));

  // The real ring, from its oldest record, each read alone, then with the reader's work.
  std::vector<double> ringPlain, ringReader;
  long long records = 0;
  for (int round = 0; round < rounds; ++round) {
    std::vector<char> buffer(16384);
    int fd = open(kernel_log::kKmsgPath, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
      std::printf("/dev/kmsg: %s\n", std::strerror(errno));
      return 0;
    }
    Clock::time_point start = Clock::now();
    records = 0;
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0 || (got < 0 && errno == EPIPE);) ++records;
    ringPlain.push_back(seconds(start));
    close(fd);
    fd = open(kernel_log::kKmsgPath, O_RDONLY | O_NONBLOCK);
    kernel_log::Seen seen;
    kernel_log::Tally tally(seen);
    start = Clock::now();
    for (ssize_t got; (got = read(fd, buffer.data(), buffer.size())) > 0 || (got < 0 && errno == EPIPE);) {
      if (got <= 0) continue;
      const std::string_view line(buffer.data(), static_cast<std::size_t>(got));
      if (const auto record = kernel_log::parseRecord(line.substr(0, line.find('\n')))) {
        tally.sequence(record->sequence);
        tally.add(*record, 0, [](long) { return false; });
      }
    }
    ringReader.push_back(seconds(start));
    close(fd);
  }
  std::printf("/dev/kmsg ring of %lld records: plain loop %.3f ms, with the reader's work %.3f ms, ratio %.2f\n",
              records, median(ringPlain) * 1e3, median(ringReader) * 1e3, median(ringReader) / median(ringPlain));
  return 0;
}
