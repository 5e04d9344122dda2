// MFLOPS of each section of emberfloat1 and emberfloat2 (their runTests, on the path
// they choose) against the peer loop of the same sequence, measured in turn in one run.
// Usage: emberfloat_bench [seconds per measurement, default 0.5] [rounds, default 5]
#include "burnin_forms.h"
#include "burnin_state.h"
#include "cpuidc.h"
#include "emberfloat_peer.h"
#include "kernel_path.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace emberfloat;

constexpr int kOps[] = {0, 2, 8, 32};
using PeerLoop = void (*)(int, float*, int);

struct Peers {
  PeerLoop bySweep;
  PeerLoop free;
};

Peers peersOf(int formNumber, int kernelSection) {
  switch (kernelSection) {
    case 1: return {&peer::triad, &peer_free::triad};
    case 2: return {&peer::triadplus, &peer_free::triadplus};
    default:
      return formNumber == 1 ? Peers{&peer::triadplus2Form1, &peer_free::triadplus2Form1}
                             : Peers{&peer::triadplus2Form2, &peer_free::triadplus2Form2};
  }
}

// Word 0 after one call, from the start value.
template <class Work>
float afterOneCall(Work work) {
  std::vector<float> data(static_cast<std::size_t>(words), kStartValue);
  x_cpu = data.data();
  work(data.data());
  x_cpu = nullptr;
  return data[0];
}

// Calls work() until `seconds` have passed; returns MFLOPS.
template <class Work>
double measure(int kernelSection, double seconds, Work work) {
  std::vector<float> data(static_cast<std::size_t>(words), kStartValue);
  x_cpu = data.data();
  long long calls = 0;
  cpuidc::start_time();
  do {
    work(data.data());
    ++calls;
    cpuidc::end_time();
  } while (cpuidc::secs < seconds);
  x_cpu = nullptr;
  return static_cast<double>(words) * kOps[kernelSection] * 1e-6 * repeats * static_cast<double>(calls) /
         cpuidc::secs;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  words = kDefaultWords;
  repeats = 16000000 / words;
  std::printf(" Kernel path %s; %d words, %d sweeps per call; best of %d rounds of %.1f s each\n\n",
              activeKernels().name, words, repeats, rounds, seconds);
  std::printf(" program      section  ops  kernel MFLOPS  peer MFLOPS  ratio  same  (free -O3 peer)\n");
  const Form* forms[] = {&kEmberfloat1, &kEmberfloat2};
  for (int f = 0; f < 2; ++f) {
    for (int kernelSection = 1; kernelSection <= 3; ++kernelSection) {
      section = kernelSection;
      const Peers peers = peersOf(f + 1, kernelSection);
      auto kernel = [&](float*) { forms[f]->runTests(); };
      auto bySweep = [&](float* x) { peers.bySweep(words, x, repeats); };
      auto free = [&](float* x) { peers.free(words, x, repeats); };
      const bool same = afterOneCall(kernel) == afterOneCall(bySweep) && afterOneCall(kernel) == afterOneCall(free);

      double kernelBest = 0, peerBest = 0, freeBest = 0;
      for (int round = 0; round < rounds; ++round) {
        kernelBest = std::max(kernelBest, measure(kernelSection, seconds, kernel));
        peerBest = std::max(peerBest, measure(kernelSection, seconds, bySweep));
        freeBest = std::max(freeBest, measure(kernelSection, seconds, free));
      }
      std::printf(" emberfloat%d  %7d  %3d  %13.0f  %11.0f  %5.2f  %-4s  (%8.0f)\n", f + 1, kernelSection,
                  kOps[kernelSection], kernelBest, peerBest, kernelBest / peerBest, same ? "yes" : "NO", freeBest);
    }
  }
  return 0;
}
