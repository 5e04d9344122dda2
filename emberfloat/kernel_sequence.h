// What one application of each kernel does to a word, as a fixed sequence of
// single-precision operations on a lane set L (vector4.h). Every sum x + constant is
// rounded once; the first product is a plain multiply and every later one a fused
// multiply-add or multiply-subtract into the accumulator, in the order given here.
// The same code runs for a group of four words and for a single leftover word.
#pragma once

#include "kernel_path.h"
#include "vector4.h"

namespace emberfloat {
namespace {

enum class Subtractions { form1, form2 };

// A sweep must call nothing: the sequences are always inlined into the sweep loops,
// however large unrolling makes them.
#define EMBERFLOAT_INLINE [[gnu::always_inline]] inline

template <class L, class V>
EMBERFLOAT_INLINE V triadWord(V x, const TriadValues<V>& k) {
  return L::mul(L::add(x, k.aval), k.xval);
}

template <class L, class V>
EMBERFLOAT_INLINE V triadplusWord(V x, const TriadplusValues<V>& k) {
  V acc = L::mul(L::add(x, k.eval), k.fval);
  acc = L::mulAdd(acc, L::add(x, k.aval), k.bval);
  return L::mulSub(acc, L::add(x, k.cval), k.dval);
}

template <Subtractions order, class L, class V>
EMBERFLOAT_INLINE V triadplus2Word(V x, const Triadplus2Values<V>& k) {
  V acc = L::mul(L::add(x, k.eval), k.fval);
  acc = L::mulAdd(acc, L::add(x, k.aval), k.bval);
  acc = L::mulAdd(acc, L::add(x, k.jval), k.kval);
  acc = L::mulAdd(acc, L::add(x, k.oval), k.pval);
  acc = L::mulAdd(acc, L::add(x, k.sval), k.tval);
  acc = L::mulAdd(acc, L::add(x, k.wval), k.yval);
  if constexpr (order == Subtractions::form2) {
    acc = L::mulSub(acc, L::add(x, k.cval), k.dval);
    acc = L::mulSub(acc, L::add(x, k.gval), k.hval);
    acc = L::mulSub(acc, L::add(x, k.lval), k.mval);
    acc = L::mulSub(acc, L::add(x, k.qval), k.rval);
    acc = L::mulSub(acc, L::add(x, k.uval), k.vval);
  } else {
    acc = L::mulSub(acc, L::add(x, k.uval), k.vval);
    acc = L::mulSub(acc, L::add(x, k.lval), k.mval);
    acc = L::mulSub(acc, L::add(x, k.qval), k.rval);
    acc = L::mulSub(acc, L::add(x, k.cval), k.dval);
    acc = L::mulSub(acc, L::add(x, k.gval), k.hval);
  }
  return acc;
}

// The constants spread over a lane set's type, once per kernel call.
template <class V, class To>
TriadValues<V> spread(const TriadValues<float>& c, To to) {
  return {to(c.aval), to(c.xval)};
}
template <class V, class To>
TriadplusValues<V> spread(const TriadplusValues<float>& c, To to) {
  return {to(c.aval), to(c.bval), to(c.cval), to(c.dval), to(c.eval), to(c.fval)};
}
template <class V, class To>
Triadplus2Values<V> spread(const Triadplus2Values<float>& c, To to) {
  return {to(c.aval), to(c.bval), to(c.cval), to(c.dval), to(c.eval), to(c.fval), to(c.gval), to(c.hval),
          to(c.jval), to(c.kval), to(c.lval), to(c.mval), to(c.oval), to(c.pval), to(c.qval), to(c.rval),
          to(c.sval), to(c.tval), to(c.uval), to(c.vval), to(c.wval), to(c.yval)};
}

// A kernel ready to apply: its constants spread for groups and for single words.
template <class L, template <class> class Values, class Sequence>
struct Kernel {
  using Lanes = L;
  using Constants = Values<float>;
  using Group = typename L::Group;
  using Word = typename L::Word;

  explicit Kernel(const Constants& c)
      : group(spread<Group>(c, [](float v) { return L::toGroup(v); })),
        word(spread<Word>(c, [](float v) { return L::toWord(v); })) {}

  EMBERFLOAT_INLINE Group operator()(Group x) const { return Sequence::template apply<L>(x, group); }
  EMBERFLOAT_INLINE Word operator()(Word x) const { return Sequence::template apply<L>(x, word); }

  Values<Group> group;
  Values<Word> word;
};

struct TriadSequence {
  template <class L, class V>
  EMBERFLOAT_INLINE static V apply(V x, const TriadValues<V>& k) {
    return triadWord<L>(x, k);
  }
};
struct TriadplusSequence {
  template <class L, class V>
  EMBERFLOAT_INLINE static V apply(V x, const TriadplusValues<V>& k) {
    return triadplusWord<L>(x, k);
  }
};
template <Subtractions order>
struct Triadplus2Sequence {
  template <class L, class V>
  EMBERFLOAT_INLINE static V apply(V x, const Triadplus2Values<V>& k) {
    return triadplus2Word<order, L>(x, k);
  }
};

template <class L>
using Triad = Kernel<L, TriadValues, TriadSequence>;
template <class L>
using Triadplus = Kernel<L, TriadplusValues, TriadplusSequence>;
template <class L, Subtractions order>
using Triadplus2 = Kernel<L, Triadplus2Values, Triadplus2Sequence<order>>;

}  // namespace
}  // namespace emberfloat
