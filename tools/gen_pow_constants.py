#!/usr/bin/env python3
"""Prints the constants of vexlor_core/include/value/rounded_pow.h: ln 2 and 2·log2(e), truncated to
64·16 bits of fraction, as C initialisers of 17 words (lowest first, the integer part last)."""
import mpmath

LIMBS = 16
mpmath.mp.prec = 64 * LIMBS + 256


def words(value):
    scaled = int(mpmath.floor(value * mpmath.mpf(2) ** (64 * LIMBS)))
    out = [(scaled >> (64 * i)) & (2**64 - 1) for i in range(LIMBS + 1)]
    assert scaled >> (64 * (LIMBS + 1)) == 0
    return out


def initialiser(name, value):
    ws = ["0x%016xull" % w if w else "0x0ull" for w in words(value)]
    lines = []
    for i in range(0, len(ws), 4):
        lines.append("    " + ", ".join(ws[i:i + 4]) + ("," if i + 4 < len(ws) else "};"))
    return "static const vxp_u64 %s[VXP_WORDS] = {\n%s" % (name, "\n".join(lines))


print(initialiser("vxp_ln2", mpmath.log(2)))
print(initialiser("vxp_two_log2e", 2 / mpmath.log(2)))
