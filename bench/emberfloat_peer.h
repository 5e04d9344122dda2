// The peer of the burn-in kernels: each section's per-word sequence as a plain loop,
// left to the compiler to vectorise as it sees best for this machine. Each call makes
// `sweeps` sweeps over n words. Built once per width (CMakeLists.txt): `peerN` keeps
// every sweep a full pass over the array, as the kernels must; `freeN` lets the
// compiler fuse or interchange the sweeps too.
#pragma once

#define EMBERFLOAT_PEER_LOOPS(space)                     \
  namespace space {                                      \
  void triad(int n, float* x, int sweeps);               \
  void triadplus(int n, float* x, int sweeps);           \
  void triadplus2Form1(int n, float* x, int sweeps);     \
  void triadplus2Form2(int n, float* x, int sweeps);     \
  }

EMBERFLOAT_PEER_LOOPS(peer1)
EMBERFLOAT_PEER_LOOPS(free1)
EMBERFLOAT_PEER_LOOPS(peer4)
EMBERFLOAT_PEER_LOOPS(free4)
EMBERFLOAT_PEER_LOOPS(peer8)
EMBERFLOAT_PEER_LOOPS(free8)
