// The card check's own work per block, without the card: making the fill's blocks and
// classifying them read back, in GB/s of blocks on one core.
#include "block_format.h"
#include "direct_file.h"

#include <chrono>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

template <typename Work>
double gigabytesPerSecond(std::size_t bytes, Work work) {
  const auto began = Clock::now();
  int rounds = 0;
  double spent = 0;
  do {
    work();
    ++rounds;
    spent = std::chrono::duration<double>(Clock::now() - began).count();
  } while (spent < 1.0);
  return static_cast<double>(bytes) * rounds / spent / 1e9;
}

}  // namespace

int main() {
  constexpr std::size_t kBlocks = 1024;  // 4 MiB: one chunk of the fill, as a read leaves it
  constexpr std::size_t kBytes = kBlocks * card::kBlockBytes;
  const cardcheck::BlockFormat format(0x5b0c9e2a41d7f3e8ull);
  auto buffer = cardcheck::alignedBuffer(kBytes);
  const double make = gigabytesPerSecond(kBytes, [&] { format.fill(0, kBlocks, buffer.get()); });
  std::size_t whole = 0;
  const double check = gigabytesPerSecond(kBytes, [&] {
    for (std::size_t n = 0; n < kBlocks; ++n)
      whole += format.classify(buffer.get() + n * card::kBlockBytes, n, kBlocks).kind == cardcheck::kOk;
  });
  std::printf("make %.2f GB/s\ncheck %.2f GB/s\n", make, check);
  return whole == 0;
}
