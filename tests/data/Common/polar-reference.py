#!/usr/bin/env python3
"""Polar factors of 3x3 matrices by numpy's SVD, the reference the affine
decomposition tests compare with.

Input: one matrix per line, nine numbers row by row. Output, one line per
matrix: the sign of the determinant, the nine entries of the orthogonal
factor Q (M = Q S) or "-" nine times when M is singular (Q is not unique
then), the nine entries of the stretch S = sqrt(M^T M), and the three
singular values in ascending order. Numbers are written in full precision.
"""
import sys

import numpy as np


def main(path):
    out = []
    with open(path) as f:
        for line in f:
            values = [float(v) for v in line.split()]
            if len(values) != 9:
                continue
            m = np.array(values).reshape(3, 3)
            w, sigma, vt = np.linalg.svd(m)
            s = vt.T @ np.diag(sigma) @ vt
            det = np.linalg.det(m)
            singular = sigma[-1] <= 1e-9 * max(sigma[0], 1e-300)
            q = ["-"] * 9 if singular else [repr(float(v)) for v in (w @ vt).reshape(9)]
            sign = 0 if singular else (1 if det > 0 else -1)
            fields = [str(sign)] + q + [repr(float(v)) for v in s.reshape(9)]
            fields += [repr(float(v)) for v in sorted(sigma)]
            out.append(" ".join(fields))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
