// One round of every board reader (each fan, the CPU's own sensor, the RAPL counter), the
// readers made once as a sampler makes them, against a plain loop that opens, reads and
// closes the same files and takes their numbers. Rounds of each alternate in blocks; the
// median block of each is printed per round, with the ratio. Usage:
// sensors_bench [sysfs root] [rounds per block]
#include "cpu_temperature.h"
#include "fan_speeds.h"
#include "package_power.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

long long peerRead(const std::string& path) {
  char buffer[64];
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (got <= 0) return 0;
  buffer[got] = '\0';
  return std::strtoll(buffer, nullptr, 10);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : sensors::kSysfsRoot;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
  const sensors::FanSpeeds fans(root);
  const sensors::CpuTemperature cpu(root);
  sensors::PackagePower power(root);

  std::vector<std::string> files = fans.inputs();
  if (cpu.available()) files.push_back(cpu.input());
  if (power.available()) files.push_back(power.counter());
  std::printf("root %s: %zu fans, CPU sensor %s, RAPL %s; %zu files a round\n", root.c_str(), fans.names().size(),
              cpu.available() ? cpu.name().c_str() : "none", power.available() ? "yes" : "no", files.size());
  if (files.empty() || rounds < 1) return 1;

  std::vector<double> readers, peer;
  double sink = 0;
  const auto start = Clock::now();
  for (int block = 0; block < 21; ++block) {
    auto began = Clock::now();
    for (int round = 0; round < rounds; ++round) {
      for (const auto& fan : fans.read()) sink += fan.value;
      if (const auto temp = cpu.read()) sink += temp->value;
      if (const auto watts = power.read(seconds(start))) sink += watts->value;
    }
    readers.push_back(seconds(began) / rounds);
    began = Clock::now();
    for (int round = 0; round < rounds; ++round) {
      for (const auto& file : files) sink += static_cast<double>(peerRead(file));
    }
    peer.push_back(seconds(began) / rounds);
  }
  const double ours = median(readers), theirs = median(peer);
  std::printf("readers %8.2f us a round, plain read loop %8.2f us a round, ratio %.2f (checksum %g)\n", ours * 1e6,
              theirs * 1e6, ours / theirs, sink > 0 ? 1.0 : 0.0);
  return 0;
}
