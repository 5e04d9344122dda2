// The kernels' data area as1, the run record as2, the per-kernel tables, and the
// generators that rebuild the data before every kernel. The checksums are reproduced
// bit for bit only from exactly this data: the order inside each group is binding.
#pragma once

namespace livloops {

inline constexpr int kParts = 3;
inline constexpr int kKernels = 24;

// Group 1 is one array: the generator runs through it without a break, and kernels
// 1 and 14 read and write a little past the ends of z and rh into what follows them.
namespace at {
inline constexpr int u = 0, v = u + 1001, w = v + 1001, x = w + 1001, y = x + 1001, z = y + 1001,
                     g = z + 1001, du1 = g + 1001, du2 = du1 + 101, du3 = du2 + 101, grd = du3 + 101,
                     dex = grd + 1001, xi = dex + 1001, ex = xi + 1001, ex1 = ex + 1001, dex1 = ex1 + 1001,
                     vx = dex1 + 1001, xx = vx + 1001, rx = xx + 1001, rh = rx + 1001, vsp = rh + 2048,
                     vstp = vsp + 101, vxne = vstp + 101, vxnd = vxne + 101, ve3 = vxnd + 101,
                     vlr = ve3 + 101, vlin = vlr + 101, b5 = vlin + 101, plan = b5 + 101, d = plan + 300,
                     sa = d + 300, sb = sa + 101, end = sb + 101;
}  // namespace at
inline constexpr int kGroup1Size = at::end;

struct Group2 {
  double p[512][4];
  double px[101][25];
  double cx[101][25];
  double vy[25][101];
  double vh[7][101], vf[7][101], vg[7][101], vs[7][101], za[7][101], zp[7][101], zq[7][101], zr[7][101],
      zm[7][101], zb[7][101], zu[7][101], zv[7][101], zz[7][101];
  double b[64][64], c[64][64], h[64][64];
  double u1[2][101][5], u2[2][101][5], u3[2][101][5];
};

struct Group3 {
  double a11, a12, a13, a21, a22, a23, a31, a32, a33, ar, br, c0, cr, di, dk, dm22, dm23, dm24, dm25, dm26,
      dm27, dm28, dn, e3, e6, expmax, flx, q, qa, r, ri, s, scale, sig, stb5, t, xnc, xnei, xnm;
};

inline constexpr int kGroup2Size = 34132;
inline constexpr int kGroup3Size = 39;
static_assert(sizeof(Group2) == kGroup2Size * sizeof(double), "group 2 must have no gaps");
static_assert(sizeof(Group3) == kGroup3Size * sizeof(double), "group 3 must have no gaps");

struct DataArea {
  double group1[kGroup1Size];
  Group2 group2;
  Group3 group3;
  int e[96], f[96], ix[1001], ir[1001], zone[301];
  // Saved copies, restored between repetitions. rh0 holds one element more than rh:
  // kernel 14 may add into the element after rh, and restores it too.
  double x0[1001], w0[1001];
  double px0[101][25], p0[512][4], h0[64][64], rh0[2049], vxne0[101];
  double zr0[7][101], zu0[7][101], zv0[7][101], zz0[7][101], za0[7][101];
  double stb5Keep, xxKeep;
};

extern DataArea as1;

// Names of the group-1 arrays, as the kernels use them.
inline double* const u = as1.group1 + at::u;
inline double* const v = as1.group1 + at::v;
inline double* const w = as1.group1 + at::w;
inline double* const x = as1.group1 + at::x;
inline double* const y = as1.group1 + at::y;
inline double* const z = as1.group1 + at::z;
inline double* const g = as1.group1 + at::g;
inline double* const du1 = as1.group1 + at::du1;
inline double* const du2 = as1.group1 + at::du2;
inline double* const du3 = as1.group1 + at::du3;
inline double* const grd = as1.group1 + at::grd;
inline double* const dex = as1.group1 + at::dex;
inline double* const xi = as1.group1 + at::xi;
inline double* const ex = as1.group1 + at::ex;
inline double* const ex1 = as1.group1 + at::ex1;
inline double* const dex1 = as1.group1 + at::dex1;
inline double* const vx = as1.group1 + at::vx;
inline double* const xx = as1.group1 + at::xx;
inline double* const rx = as1.group1 + at::rx;
inline double* const rh = as1.group1 + at::rh;
inline double* const vsp = as1.group1 + at::vsp;
inline double* const vstp = as1.group1 + at::vstp;
inline double* const vxne = as1.group1 + at::vxne;
inline double* const vxnd = as1.group1 + at::vxnd;
inline double* const ve3 = as1.group1 + at::ve3;
inline double* const vlr = as1.group1 + at::vlr;
inline double* const vlin = as1.group1 + at::vlin;
inline double* const b5 = as1.group1 + at::b5;
inline double* const plan = as1.group1 + at::plan;
inline double* const d = as1.group1 + at::d;
inline double* const sa = as1.group1 + at::sa;
inline double* const sb = as1.group1 + at::sb;

// The group-3 scalars.
inline Group3& sc = as1.group3;

struct RunRecord {
  int loopSpan;
  int loopPasses;
  int passMult;
  double flopsPerPass;
  double checkSums[kParts][25];
  int okDigits[kParts][25];
  double loopSecs[kParts][25];
  double loopMflops[kParts][25];
  double loopFlops[kParts][25];
  int flopsShown[25];
  int basePasses[kParts][25];
  int loopSpans[kParts][25];
  double passOverhead;
  int passNum;
  int repCount;
  int calState;
  int loopReps[kParts][25];
  int k16Tally[4];  // k2, k3, m, j5
  int part;
  int span16;
  double expectSum;
  int k24Index;
};

extern RunRecord as2;

extern const int spanTable[kParts][25];
extern const int baseTable[kParts][25];
extern const double flopsTable[25];
extern const int seedTable[kParts];

// Fills count doubles from first with the data generator, started afresh.
void signalFill(double* first, int count);

// Fills ix from the current part's seed.
void iqranf();

// Rebuilds the whole data area for kernel k of the current part.
void init(int k);

// Loads kernel k's span, passes, flops and reference checksum for the current part,
// rebuilds the data, and starts the kernel's clock at its first repetition.
int parameters(int k);

}  // namespace livloops
