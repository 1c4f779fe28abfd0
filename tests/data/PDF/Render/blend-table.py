#!/usr/bin/env python3
"""Expected results of the rasteriser's pixel blend functions, worked out
from the integer formulas with numpy, independently of the C++ code.

  blend-table.py separable OUT   one byte per case: for each mode of MODES,
                                 each (backdrop alpha, source alpha) of
                                 ALPHAS x ALPHAS, each premultiplied backdrop
                                 byte 0..ab and source byte 0..as
  blend-table.py hue N OUT       N random pixel pairs of 3 and then of 4
                                 channels: backdrop, source, result
"""
import sys

import numpy as np

ALPHAS = [0, 1, 2, 17, 64, 127, 128, 129, 200, 254, 255]
MODES = ["srcover", "multiply", "screen", "overlay", "darken", "lighten",
         "colordodge", "colorburn", "hardlight", "difference", "exclusion"]


def div255(x):
    """(y + (y >> 8)) >> 8 with y = x + 128, unsigned 32-bit."""
    y = (np.asarray(x, dtype=np.int64) + 128) & 0xFFFFFFFF
    return ((y + (y >> 8)) & 0xFFFFFFFF) >> 8


def clamp(x):
    return np.minimum(x, 255)


def separable(mode, cb, cs, ab, as_):
    ib, is_ = 255 - ab, 255 - as_
    rest = cs * ib + cb * is_
    if mode == "srcover":
        return clamp(cs + div255(cb * is_))
    if mode == "multiply":
        return clamp(div255(cb * is_ + cs * (cb + ib)))
    if mode == "screen":
        return cs + cb - div255(cs * cb)
    if mode in ("overlay", "hardlight"):
        test = 2 * cb < ab if mode == "overlay" else 2 * cs < as_
        low = 2 * cb * cs + rest
        high = ab * as_ - 2 * (ab - cb) * (as_ - cs) + rest
        return clamp(div255(np.where(test, low, high)))
    if mode == "darken":
        return clamp(div255(np.minimum(as_ * cb, ab * cs) + rest))
    if mode == "lighten":
        return clamp(div255(np.maximum(as_ * cb, ab * cs) + rest))
    if mode == "colordodge":
        s = cb * as_ + cs * ab
        q = np.where(as_ - cs > 0, cb * as_ * as_ // np.maximum(as_ - cs, 1), 0)
        # the quotient is added after the rounding constant: div255 adds
        # 128 to the sum of the other terms and the quotient alike
        mid = clamp(div255(rest + q))
        full = clamp(div255(as_ * ab + rest))
        r = np.where((s < as_ * ab) & (cs < as_), mid, full)
        return np.where(cb == 0, clamp(div255(cs * ib)), r)
    if mode == "colorburn":
        s = cb * as_ + cs * ab
        q = np.where(cs > 0, (s - as_ * ab) * as_ // np.maximum(cs, 1), 0)
        r = np.where(s <= as_ * ab, clamp(div255(rest)),
                     np.where(cs == 0, clamp(div255(cb * is_)), clamp(div255(rest + q))))
        return np.where(cb == 255, cb, r)
    if mode == "difference":
        return (cb + cs - 2 * div255(np.minimum(cs * ab, cb * as_))) & 0xFF
    if mode == "exclusion":
        return clamp(div255(ab * cs + as_ * cb - 2 * cb * cs + rest))
    raise ValueError(mode)


def separable_table():
    out = []
    for mode in MODES:
        for ab in ALPHAS:
            for as_ in ALPHAS:
                cb, cs = np.meshgrid(np.arange(ab + 1, dtype=np.int64),
                                     np.arange(as_ + 1, dtype=np.int64), indexing="ij")
                r = separable(mode, cb, cs, ab, as_)
                assert r.min() >= 0 and r.max() <= 255, mode
                out.append(r.astype(np.uint8).ravel())
    return np.concatenate(out)


def unpremultiply(c, a):
    a = a[:, None]
    return np.where(a == 255, c, np.where(a == 0, 0, c * 255 // np.maximum(a, 1)))


def lum(r, g, b):
    return (77 * r + 151 * g + 28 * b + 128) >> 8


def hue(bd, sr, n):
    """bd, sr: int64 arrays of (count, n + 1) premultiplied pixels."""
    order = [2, 1, 0] if n == 3 else [0, 1, 2]  # channels of weights 77, 151, 28
    ab, as_ = bd[:, n], sr[:, n]
    B = unpremultiply(bd[:, order], ab)
    S = unpremultiply(sr[:, order], as_)
    # the source moved to the backdrop's luminance
    t = (77 * (B[:, 0] - S[:, 0]) + 151 * (B[:, 1] - S[:, 1]) + 28 * (B[:, 2] - S[:, 2]) + 128) >> 8
    X = S + t[:, None]
    out = ((X < 0) | (X > 255)).any(axis=1)
    L = lum(B[:, 0], B[:, 1], B[:, 2])
    xmax, xmin = X.max(axis=1), X.min(axis=1)
    k_up = ((255 - L) << 16) // np.where(out & (t > 0), xmax - L, 1)
    k_dn = (L << 16) // np.where(out & (t <= 0), L - xmin, 1)
    k = np.where(t > 0, k_up, k_dn)
    Xc = L[:, None] + ((k[:, None] * (X - L[:, None]) + 0x8000) >> 16)
    X = np.where(out[:, None], Xc, X)
    # the backdrop's saturation
    xmax, xmin = X.max(axis=1), X.min(axis=1)
    flat = xmax == xmin
    sat = B.max(axis=1) - B.min(axis=1)
    k = (sat << 16) // np.where(flat, 1, xmax - xmin)
    I = lum(X[:, 0], X[:, 1], X[:, 2])
    o = (k[:, None] * (X - I[:, None]) + 0x8000) >> 16
    Y = I[:, None] + o
    ymin, ymax = Y.min(axis=1), Y.max(axis=1)
    P = np.where(ymin < 0, (I << 16) // np.where(ymin < 0, I - ymin, 1), 0x10000)
    Q = np.where(ymax > 255, ((255 - I) << 16) // np.where(ymax > 255, ymax - I, 1), 0x10000)
    Yc = I[:, None] + ((o * np.minimum(P, Q)[:, None] + 0x8000) >> 16)
    Y = np.where(((Y < 0) | (Y > 255)).any(axis=1)[:, None], Yc, Y)
    Y = np.where(flat[:, None], X, Y)

    res = bd.copy()
    p = div255(as_ * ab)
    for j, ch in enumerate(order):
        base = clamp(div255(bd[:, ch] * (255 - as_) + sr[:, ch] * (255 - ab)))
        res[:, ch] = (base + div255(p * Y[:, j])) & 0xFF
    if n == 4:
        c3 = clamp(np.where(ab == 0, 0, bd[:, 3] * 255 // np.maximum(ab, 1)))
        base = clamp(div255(bd[:, 3] * (255 - as_) + sr[:, 3] * (255 - ab)))
        res[:, 3] = (base + div255(p * c3)) & 0xFF
    union = as_ + ab - div255(as_ * ab)
    res[:, :n] = np.minimum(res[:, :n], union[:, None])
    return res


def random_pixels(rng, count, n):
    a = rng.integers(0, 256, count)
    # a quarter opaque, a few transparent, grey sources now and then
    a[rng.random(count) < 0.25] = 255
    a[rng.random(count) < 0.03] = 0
    c = (rng.random((count, n)) * (a[:, None] + 1)).astype(np.int64)
    c = np.minimum(c, a[:, None])
    grey = rng.random(count) < 0.1
    c[grey] = c[grey][:, :1]
    return np.concatenate([c, a[:, None]], axis=1).astype(np.int64)


def hue_table(count):
    rng = np.random.default_rng(20261220)
    out = []
    for n in (3, 4):
        bd, sr = random_pixels(rng, count, n), random_pixels(rng, count, n)
        res = hue(bd, sr, n)
        out.append(np.concatenate([bd, sr, res], axis=1).astype(np.uint8).ravel())
    return np.concatenate(out)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "separable":
        separable_table().tofile(sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "hue":
        hue_table(int(sys.argv[2])).tofile(sys.argv[3])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
