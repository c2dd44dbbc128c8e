"""Generates the sine and arcsine tables of vntrig.cpp with 60-digit
decimal arithmetic: pi by Machin's formula, sin by its Taylor series.
Entries whose exact value is an integer (sin 0, sin pi/6, sin pi/2) are
set exactly; every other entry is asserted to lie far from an integer, so
the floor is the exact one.  Arcsine entries come from a binary search on
the monotonic sine.  Usage: python3 vntrig_gen.py > tables.inc"""
from decimal import Decimal as D, getcontext
getcontext().prec = 60
def atan_inv(n):
    x = D(1)/n; x2 = x*x; s = D(0); t = x; k = 1; sign = 1
    while t > D(10)**-58:
        s += sign*t/k; t *= x2; k += 2; sign = -sign
    return s
pi = 16*atan_inv(5) - 4*atan_inv(239)
def sin(x):
    s = D(0); t = x; k = 1
    while abs(t) > D(10)**-58:
        s += t; t = -t*x*x/((k+1)*(k+2)); k += 2
    return s
import math
sint = []
for i in range(256):
    v = 65536*sin(i*pi/510)
    f = int(v.to_integral_value(rounding='ROUND_FLOOR'))
    if i in (0, 85, 255): f = {0:0, 85:0x8000, 255:0x10000}[i]
    else: assert abs(v - f) > D(10)**-30 and abs(v-f-1) > D(10)**-30
    sint.append(f)
asin = []
for i in range(256):
    if i == 255:
        asin.append(int((65536*pi/2).to_integral_value(rounding='ROUND_FLOOR'))); continue
    x = D(i)/255
    lo, hi = 0, 102944
    while hi - lo > 1:
        mid = (lo+hi)//2
        if sin(D(mid)/65536) <= x: lo = mid
        else: hi = mid
    asin.append(lo)
def fmt(name, t):
    out = "const vnFixed %s[256] = {\n" % name
    for r in range(0, 256, 8):
        out += "  " + ", ".join("%6d" % v for v in t[r:r+8]) + ",\n"
    return out + "};\n"
print(fmt("gvnSinTable", sint) + "\n" + fmt("gvnArcSinTable", asin), end='')
