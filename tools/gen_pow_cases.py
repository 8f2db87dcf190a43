#!/usr/bin/env python3
"""Writes vexlor_core/tests/data/pow_cases.txt: powers x^y with the float nearest to their exact value
(ties to even), for the test of the correctly rounded power. Each line holds the bits of x, of y and of
the result in hexadecimal ("nan" for a NaN result).

Whole exponents are raised exactly with fractions; for the others the value is computed by mpmath at
two precisions (300 and 500 bits) and kept only when both round to the same float. Results that are
floats or exactly halfway between two are made from their exact roots. Python's rounding of an exact
fraction to a float is correct (ties to even, also below the normal range)."""
import math
import random
import struct
from fractions import Fraction
import mpmath

OUT = "vexlor_core/tests/data/pow_cases.txt"
rng = random.Random(20240533)


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def nearest(q):
    """The float nearest to the exact rational q."""
    try:
        return float(q)
    except OverflowError:
        return math.inf if q > 0 else -math.inf


def exact_whole(x, n):
    if x == 0 or math.isinf(x) or math.isnan(x):
        return math.pow(x, n)
    return nearest(Fraction(x) ** n)


def mp_value(x, y, prec):
    mpmath.mp.prec = prec
    r = mpmath.power(mpmath.mpf(abs(x)), mpmath.mpf(y))
    man, exp = r.man_exp
    man, exp = int(man), int(exp)
    if exp + man.bit_length() > 1100:
        return math.inf
    if exp + man.bit_length() < -1200:
        return 0.0
    return nearest(Fraction(man) * (Fraction(2) ** exp))


def reference(x, y):
    if y == int(y) and abs(y) <= 4000:
        return exact_whole(x, int(y))
    if x < 0:
        if y != int(y):
            return math.nan
        sign = -1.0 if int(y) % 2 else 1.0
    else:
        sign = 1.0
    a, b = mp_value(x, y, 300), mp_value(x, y, 500)
    if a != b:
        return None
    return sign * a


cases = []


def add(x, y, r=None):
    if r is None:
        r = reference(x, y)
        if r is None:
            return
    cases.append((x, y, r))


def random_double(lo_exp, hi_exp):
    return math.ldexp(rng.random() + 0.5, rng.randint(lo_exp, hi_exp))


# Powers of ten and of three, the whole range of each.
for n in range(-330, 310):
    add(10.0, float(n))
for n in range(2, 647):
    add(3.0, float(n))
for n in range(2, 1075, 7):
    add(0.1, float(n))
    add(0.3, float(-n // 3))
# Bases as people write them, whole exponents.
for base in ["1.1", "1.05", "0.7", "2.5", "123.456", "-430.7446", "0.99", "1.0001", "7", "-3", "12", "-1.5",
             "0.001", "999.999", "1.7976931348623157", "2.0000000001", "0.5000001"]:
    b = float(base)
    for _ in range(40):
        add(b, float(rng.randint(-300, 400)))
# Random bases and whole exponents: moderate, the squaring limit and beyond it.
for _ in range(500):
    add(random_double(-3, 3), float(rng.randint(-1024, 1024)))
for _ in range(150):
    add(-random_double(-3, 3), float(rng.randint(-200, 200)))
for _ in range(200):
    add(1 + rng.random() * 2.0 ** -rng.randint(8, 50), float(rng.randint(1025, 2 ** 32)))
for _ in range(150):
    add(random_double(-1074, 1023), float(rng.randint(-5, 5)))
# Fractional exponents: everyday ones, random ones, large ones near 1, and results near the ends of
# the float range (subnormal, overflowing).
for _ in range(500):
    add(random_double(-20, 20), rng.choice([0.5, 1.5, 2.5, -0.5, 1 / 3, 0.25, 0.1, 2.3, 3.7, -1.25]))
for _ in range(500):
    add(random_double(-1074, 1023), rng.uniform(-3, 3))
for _ in range(300):
    add(random_double(-5, 5), rng.uniform(-400, 400))
for _ in range(200):
    add(1 + rng.uniform(-1, 1) * 2.0 ** -rng.randint(20, 52), rng.uniform(1e6, 1e17) * rng.choice([1, -1]))
for _ in range(150):
    add(random_double(-3, -1), rng.uniform(1000, 1100))
    add(random_double(1, 3), rng.uniform(700, 1100))
for _ in range(100):
    add(random_double(-1074, 1023), math.ldexp(rng.random(), -rng.randint(30, 1074)))
# Results that are floats, or halfway between two: t^y of a root t.
for _ in range(100):
    t = rng.randrange(3, 2 ** 17, 2)
    k = rng.randint(-40, 40)
    x = math.ldexp(float(t * t), 2 * k)
    add(x, 0.5, nearest(Fraction(t) * Fraction(2) ** k))
    add(x, -0.5, nearest(1 / (Fraction(t) * Fraction(2) ** k)))
for _ in range(200):
    t = rng.randrange(2 ** 17 + 1, 2 ** 18, 2)  # t^3 has 53 or 54 bits: a float or a tie
    k = rng.randint(-30, 30)
    x = math.ldexp(float(t * t), 2 * k)
    add(x, 1.5, nearest(Fraction(t) ** 3 * Fraction(2) ** (3 * k)))
for _ in range(100):
    m = rng.randrange(94906267, 134217727, 2)  # m^2 has 54 bits: halfway between two floats
    add(float(m), 2.0, nearest(Fraction(m) ** 2))
    add(float(m), 3.0, nearest(Fraction(m) ** 3))
for e in range(-1074, 1024, 17):
    for y in [0.5, 0.25, 1.5, -0.5, 0.125, 2.5]:
        r = Fraction(2) ** e
        if y == 0.5 and e % 2 == 0:
            add(math.ldexp(1.0, e), y, nearest(Fraction(2) ** (e // 2)))
        elif y == 0.25 and e % 4 == 0:
            add(math.ldexp(1.0, e), y, nearest(Fraction(2) ** (e // 4)))
        elif y == 1.5 and e % 2 == 0:
            add(math.ldexp(1.0, e), y, nearest(Fraction(2) ** (3 * e // 2)))
        elif y == -0.5 and e % 2 == 0:
            add(math.ldexp(1.0, e), y, nearest(Fraction(2) ** (-e // 2)))
        elif y == 0.125 and e % 8 == 0:
            add(math.ldexp(1.0, e), y, nearest(Fraction(2) ** (e // 8)))
        elif y == 2.5 and e % 2 == 0:
            add(math.ldexp(1.0, e), y, nearest(Fraction(2) ** (5 * e // 2)))
        else:
            add(math.ldexp(1.0, e), y)
for x, y, r in [(9.0, 1.5, 27.0), (16.0, 0.25, 2.0), (0.25, -1.5, 8.0), (81.0, 0.75, 27.0), (6561.0, 0.125, 3.0)]:
    add(x, y, r)
# The special values of the C library's pow.
specials = [0.0, -0.0, math.inf, -math.inf, math.nan, 1.0, -1.0, 2.0, -2.0, 0.5, -0.5, 3.0, -3.0]
for x in specials:
    for y in specials + [0.3, -0.3, 1e300, -1e300]:
        if math.isnan(x) and y == 0 or x == 1.0:
            r = 1.0
        elif math.isnan(x) or math.isnan(y):
            r = math.nan
        else:
            try:
                r = math.pow(x, y)
            except (ValueError, ZeroDivisionError):
                if x == 0:  # a negative power of zero: infinite, with the sign of x for odd powers
                    odd = y == int(y) and int(y) % 2 == 1
                    r = math.copysign(math.inf, x) if odd else math.inf
                else:
                    r = math.nan  # a negative base with a fractional power
            except OverflowError:
                r = math.inf
        cases.append((x, y, r))

with open(OUT, "w") as out:
    out.write("# x y x^y: the bits of each float in hexadecimal; written by tools/gen_pow_cases.py\n")
    for x, y, r in cases:
        rs = "nan" if math.isnan(r) else "%016x" % bits(r)
        out.write("%016x %016x %s\n" % (bits(x), bits(y), rs))
print(len(cases), "cases written to", OUT)
