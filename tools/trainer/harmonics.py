"""Harmonic levels of the stage outputs for steady sines: what a listener
hears as a stage's character, which the error-to-signal ratio hardly sees
(a network can meet its ESR target with the linear part right and the
second harmonic 10 dB off).

Each stage is driven with a sine at 100 Hz and 1 kHz at -30, -18 and -6 dBFS
peak and conditioning 0, 0.5 and 1; H2 to H5 are read relative to the
fundamental from the settled end of the output. The sample rate is a whole
multiple of both frequencies, so the read span holds whole periods and
every harmonic falls on a DFT bin: no window, no leakage, and levels far
below any target can be read.

Run as a script, it checks the measurement on waveforms whose harmonics are
known in closed form.
"""
import numpy as np

from common import SAMPLE_RATE

FREQUENCIES = (100.0, 1000.0)
LEVELS_DB = (-30.0, -18.0, -6.0)
CONDITIONS = (0.0, 0.5, 1.0)
HARMONICS = (2, 3, 4, 5)
# Levels are clamped here so that "no harmonic" prints as a number; a float32
# stage output reads about -150 dB where it has none.
FLOOR_DB = -160.0

FADE_SECONDS = 0.02
# The transformer's flux and the tube's bias capacitor settle within about
# 0.2 s after the fade-in; the last 0.1 s (10 periods at 100 Hz) is read.
SETTLE_SECONDS = 0.3
READ_SECONDS = 0.1


def sine_length():
    return int(round((FADE_SECONDS + SETTLE_SECONDS + READ_SECONDS) * SAMPLE_RATE))


def read_length():
    return int(round(READ_SECONDS * SAMPLE_RATE))


def cases():
    """(frequency, level dBFS, conditioning) of every measured sine, in the
    order of the rows of sine_inputs()."""
    return [(f, lv, c) for f in FREQUENCIES for lv in LEVELS_DB for c in CONDITIONS]


def sine_inputs():
    """The stage inputs (rows, float32) of cases(): a sine of the given peak,
    faded in with a raised cosine so that the start puts no step into the
    transformer's flux."""
    n = sine_length()
    t = np.arange(n) / SAMPLE_RATE
    k = int(round(FADE_SECONDS * SAMPLE_RATE))
    env = np.ones(n)
    env[:k] = 0.5 - 0.5 * np.cos(np.linspace(0.0, np.pi, k))
    rows = [10.0 ** (lv / 20.0) * env * np.sin(2 * np.pi * f * t) for f, lv, _ in cases()]
    return np.asarray(rows, np.float32)


def harmonic_levels(y, f0, fs=SAMPLE_RATE, count=None, harmonics=HARMONICS):
    """Levels in dB relative to the fundamental of the given harmonics of
    f0, read from the last `count` samples of y (default: the read span).
    The span must hold whole periods of f0."""
    count = read_length() if count is None else count
    period = fs / f0
    if abs(count / period - round(count / period)) > 1e-9:
        raise ValueError(f"{count} samples are not whole periods of {f0} Hz at {fs} Hz")
    seg = np.asarray(y[-count:], np.float64)
    n = np.arange(count)

    def amplitude(k):
        return abs(np.dot(seg, np.exp(-2j * np.pi * k * f0 * n / fs))) * 2.0 / count

    fund = amplitude(1)
    if fund <= 0.0:
        return {h: FLOOR_DB for h in harmonics}
    return {h: max(FLOOR_DB, 20.0 * np.log10(max(amplitude(h), 1e-300) / fund)) for h in harmonics}


def _self_check():
    """Waveforms with harmonics known in closed form, at both test
    frequencies; returns the worst deviation in dB (the largest level error
    over the cases, an absent harmonic counting when it reads above -120)."""
    fs = SAMPLE_RATE
    n = read_length() * 3
    worst = 0.0
    for f0 in FREQUENCIES:
        w = 2 * np.pi * f0 * np.arange(n) / fs
        s = np.sin(w + 0.3)
        table = [
            # prescribed harmonics with their own phases on a DC offset
            (0.2 + s + 0.1 * np.sin(2 * w + 1.0) + 0.01 * np.cos(3 * w) + 0.001 * np.sin(5 * w - 2.0),
             {2: -20.0, 3: -40.0, 4: None, 5: -60.0}),
            # a cubed sine: (3 sin - sin 3) / 4, odd only
            (s ** 3, {2: None, 3: 20 * np.log10(1 / 3), 4: None, 5: None}),
            # an even polynomial on the sine, s + s^2 / 2 + s^4 / 10: band-limited,
            # so its closed form holds for the sampled wave too; H2 from
            # s^2 / 2 and s^4 / 10 (1/4 + 1/20), H4 from s^4 / 10 (1/80)
            (s + 0.5 * s ** 2 + 0.1 * s ** 4, {2: 20 * np.log10(0.3), 3: None, 4: 20 * np.log10(0.0125), 5: None}),
        ]
        for y, expect in table:
            got = harmonic_levels(y, f0, fs)
            for h, e in expect.items():
                if e is None:
                    err = max(0.0, got[h] + 120.0)
                else:
                    err = abs(got[h] - e)
                worst = max(worst, err)
    try:
        harmonic_levels(np.zeros(1000), 1000.0, fs, count=1000)
    except ValueError:
        pass
    else:
        worst = float("inf")  # a span of partial periods must be refused
    return worst


def self_check():
    """Raises when the measurement misreads a known waveform by more than
    0.01 dB (the table's targets are 2 and 3 dB)."""
    worst = _self_check()
    if not worst <= 0.01:
        raise RuntimeError(f"harmonic measurement misreads a known waveform by {worst:.3g} dB")
    return worst


if __name__ == "__main__":
    print(f"harmonic measurement self-check: worst deviation {self_check():.2e} dB")
