#!/usr/bin/env python3
"""Word 0 of the burn-in after a fixed number of kernel applications, computed apart
from the kernels' code: exact rational arithmetic, rounded to the nearest binary32
(ties to even) after every single-precision operation, in the operation order of the
kernels' definition. The printed table is pasted into reference_values_test.cpp; run
this again only if that definition changes.

  python3 tests/emberfloat/reference_values.py [applications, default 2000]
"""
from fractions import Fraction
import struct
import sys


def binary32(q):
    """The binary32 value nearest to the rational q, ties to even (normal range only)."""
    if q == 0:
        return Fraction(0)
    sign = -1 if q < 0 else 1
    q = abs(q)
    e = q.numerator.bit_length() - q.denominator.bit_length()
    if Fraction(2) ** e > q:
        e -= 1
    assert -126 <= e <= 127, "outside the normal range"
    unit = Fraction(2) ** (e - 23)  # one unit in the last place at this exponent
    m = q / unit
    whole = m.numerator // m.denominator
    rest = m - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return sign * whole * unit


def bits(q):
    return struct.unpack("<I", struct.pack("<f", float(q)))[0]  # q is a binary32 value: exact


def constant(text):
    return binary32(Fraction(text))


K = {name: constant(text) for name, text in (
    ("aval", "0.00002"), ("xval", "0.99995"), ("bval", "0.99998"), ("cval", "0.000011"),
    ("dval", "1.000011"), ("eval", "0.000012"), ("fval", "0.999992"), ("gval", "0.000013"),
    ("hval", "1.000013"), ("jval", "0.000014"), ("kval", "0.999994"), ("lval", "0.000015"),
    ("mval", "1.000015"), ("oval", "0.000016"), ("pval", "0.999996"), ("qval", "0.000017"),
    ("rval", "1.000017"), ("sval", "0.000018"), ("tval", "1.000018"), ("uval", "0.000019"),
    ("vval", "1.000019"), ("wval", "0.000021"), ("yval", "1.000021"))}


def added(x, name):
    return binary32(x + K[name])


def fused(acc, x, add, mul, sign):
    """acc plus (sign +1) or minus (sign -1) the rounded sum x + add times mul, rounded once."""
    return binary32(acc + sign * added(x, add) * K[mul])


ADDED_SECTION3 = [("aval", "bval"), ("jval", "kval"), ("oval", "pval"), ("sval", "tval"), ("wval", "yval")]
SUBTRACTED_SECTION3 = {
    1: [("uval", "vval"), ("lval", "mval"), ("qval", "rval"), ("cval", "dval"), ("gval", "hval")],
    2: [("cval", "dval"), ("gval", "hval"), ("lval", "mval"), ("qval", "rval"), ("uval", "vval")],
}


def apply(program, section, x):
    if section == 1:
        return binary32(added(x, "aval") * K["xval"])
    acc = binary32(added(x, "eval") * K["fval"])
    if section == 2:
        acc = fused(acc, x, "aval", "bval", +1)
        return fused(acc, x, "cval", "dval", -1)
    for add, mul in ADDED_SECTION3:
        acc = fused(acc, x, add, mul, +1)
    for add, mul in SUBTRACTED_SECTION3[program]:
        acc = fused(acc, x, add, mul, -1)
    return acc


def main():
    applications = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
    start = constant("0.999999")
    print("// after %d applications from 0.999999" % applications)
    for program in (1, 2):
        for section in (1, 2, 3):
            x = start
            for _ in range(applications):
                x = apply(program, section, x)
            print("    {%d, %d, 0x%08X},  // %.9f" % (program, section, bits(x), float(x)))


if __name__ == "__main__":
    main()
