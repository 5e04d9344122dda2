// MFLOPS of each section of emberfloat1 and emberfloat2 (their runTests) on every
// kernel path this processor runs, against the peer loop of the same sequence built by
// the compiler at the same width, measured in turn in one run.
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

// One width's peer loops, by section (index 0 unused) and form.
struct PeerSet {
  PeerLoop triad, triadplus, triadplus2Form1, triadplus2Form2;
  PeerLoop of(int formNumber, int kernelSection) const {
    if (kernelSection == 1) return triad;
    if (kernelSection == 2) return triadplus;
    return formNumber == 1 ? triadplus2Form1 : triadplus2Form2;
  }
};
#define EMBERFLOAT_PEER_SET(space) \
  PeerSet { &space::triad, &space::triadplus, &space::triadplus2Form1, &space::triadplus2Form2 }

struct Peers {
  PeerSet bySweep;
  PeerSet free;
};

// The peers as wide as the path: the plain path is one word at a time.
Peers peersFor(const KernelPath& path) {
  if (&path == &plainKernels()) return {EMBERFLOAT_PEER_SET(peer1), EMBERFLOAT_PEER_SET(free1)};
#ifdef EMBERFLOAT_PEER8
  if (path.lanes == 8) return {EMBERFLOAT_PEER_SET(peer8), EMBERFLOAT_PEER_SET(free8)};
#endif
  return {EMBERFLOAT_PEER_SET(peer4), EMBERFLOAT_PEER_SET(free4)};
}

// One data array for every measurement, on a cache line: the kernels and the peers see
// the same alignment.
float* data = nullptr;

// Word 0 after one call, from the start value.
template <class Work>
float afterOneCall(Work work) {
  std::fill(data, data + words, kStartValue);
  work(data);
  return data[0];
}

// Calls work() until `seconds` have passed; returns MFLOPS.
template <class Work>
double measure(int kernelSection, double seconds, Work work) {
  std::fill(data, data + words, kStartValue);
  long long calls = 0;
  cpuidc::start_time();
  do {
    work(data);
    ++calls;
    cpuidc::end_time();
  } while (cpuidc::secs < seconds);
  return static_cast<double>(words) * kOps[kernelSection] * 1e-6 * repeats * static_cast<double>(calls) /
         cpuidc::secs;
}

struct Row {
  const KernelPath* path;
  int form;
  int section;
  double kernel;
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0.5;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  words = kDefaultWords;
  repeats = 16000000 / words;
  data = static_cast<float*>(std::aligned_alloc(64, (static_cast<std::size_t>(words) * sizeof(float) + 63) / 64 * 64));
  x_cpu = data;
  std::printf(" The programs run the %s path here (%d lanes)\n", activeKernels().name, activeKernels().lanes);
  std::printf(" %d words (64-byte aligned), %d sweeps per call; best of %d rounds of %.1f s each\n\n", words, repeats,
              rounds, seconds);

  std::vector<const KernelPath*> paths{&plainKernels()};
  for (const VectorPath& path : builtVectorPaths()) {
    if (path.runsHere) {
      paths.push_back(path.kernels);
    } else {
      std::printf(" %s path not measured: this processor does not report %s\n\n", path.kernels->name, path.needs);
    }
  }

  std::printf(" path        program      section  ops  kernel MFLOPS  peer MFLOPS  ratio  same  (free peer)\n");
  const Form* forms[] = {&kEmberfloat1, &kEmberfloat2};
  std::vector<Row> rows;
  for (const KernelPath* path : paths) {
    kernelPath = path;
    const Peers peers = peersFor(*path);
    for (int f = 0; f < 2; ++f) {
      for (int kernelSection = 1; kernelSection <= 3; ++kernelSection) {
        section = kernelSection;
        const PeerLoop bySweepLoop = peers.bySweep.of(f + 1, kernelSection);
        const PeerLoop freeLoop = peers.free.of(f + 1, kernelSection);
        auto kernel = [&](float*) { forms[f]->runTests(); };  // on x_cpu, the same array
        auto bySweep = [&](float* x) { bySweepLoop(words, x, repeats); };
        auto free = [&](float* x) { freeLoop(words, x, repeats); };
        const float value = afterOneCall(kernel);
        const bool same = value == afterOneCall(bySweep) && value == afterOneCall(free);

        double kernelBest = 0, peerBest = 0, freeBest = 0;
        for (int round = 0; round < rounds; ++round) {
          kernelBest = std::max(kernelBest, measure(kernelSection, seconds, kernel));
          peerBest = std::max(peerBest, measure(kernelSection, seconds, bySweep));
          freeBest = std::max(freeBest, measure(kernelSection, seconds, free));
        }
        std::printf(" %-10s  emberfloat%d  %7d  %3d  %13.0f  %11.0f  %5.2f  %-4s  (%9.0f)\n", path->name, f + 1,
                    kernelSection, kOps[kernelSection], kernelBest, peerBest, kernelBest / peerBest,
                    same ? "yes" : "NO", freeBest);
        rows.push_back({path, f + 1, kernelSection, kernelBest});
      }
    }
    std::printf("\n");
  }
  kernelPath = nullptr;
  x_cpu = nullptr;
  std::free(data);

  // Each wider path's gain over the four-lane one, section by section.
  for (const Row& wide : rows) {
    if (wide.path->lanes <= 4) continue;
    for (const Row& four : rows) {
      if (four.path == &plainKernels() || four.path->lanes != 4 || four.form != wide.form ||
          four.section != wide.section)
        continue;
      std::printf(" emberfloat%d section %d: %s %.2f times %s\n", wide.form, wide.section, wide.path->name,
                  wide.kernel / four.kernel, four.path->name);
    }
  }
  return 0;
}
