#!/usr/bin/env python3
"""Stand-in for refmodel_render with the same command line, used to build and
test the training pipeline before the reference model exists: a one-pole
coupling high-pass, an asymmetric tanh (tube) or a flux-driven soft
saturation (transformers), normalised to unit small-signal gain."""
import argparse
import sys

import numpy as np
from scipy.signal import lfilter

FS = 96000.0


def one_pole_hp(x, fc):
    a = np.exp(-2 * np.pi * fc / FS)
    return lfilter([(1 + a) / 2, -(1 + a) / 2], [1, -a], x)


def one_pole_lp(x, fc):
    a = np.exp(-2 * np.pi * fc / FS)
    return lfilter([1 - a], [1, -a], x)


def render(stage, cond, x):
    x = x.astype(np.float64)
    if stage == "tube":
        g = 10 ** ((-22 + 44 * cond) / 20)
        b = 0.3
        y = (np.tanh(g * x + b) - np.tanh(b)) / (g * (1 - np.tanh(b) ** 2))
        y = one_pole_lp(y, 30000.0)
        return one_pole_hp(y, 5.0)
    g = 10 ** ((-24 + 48 * cond) / 20)
    k = 0.4 if stage == "transA" else 0.8
    flux = one_pole_lp(x, 80.0)  # low frequencies drive the core harder
    sat = np.tanh(g * flux * 3.0) / (g * 3.0)
    y = x - k * (flux - sat)
    return one_pole_hp(y, 5.0)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--stage", required=True, choices=["tube", "transA", "transB"])
    ap.add_argument("--cond", required=True, type=float)
    ap.add_argument("--in", dest="inp", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    if not 0.0 <= a.cond <= 1.0:
        print("cond out of range", file=sys.stderr)
        return 2
    x = np.fromfile(a.inp, dtype="<f4")
    render(a.stage, a.cond, x).astype("<f4").tofile(a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
