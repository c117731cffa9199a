"""Program material for training and testing, generated from seeds.

A clip is one second at 96 kHz holding a few events (sines, sweeps,
multitones, noise bursts, drum-like transients, decaying chords) with short
silences between them, each event at its own peak level from -40 to +6 dBFS.
The conditioning value is held for the whole clip.
"""
import numpy as np

from common import SAMPLE_RATE

FS = SAMPLE_RATE


def db_to_gain(db):
    return 10.0 ** (db / 20.0)


def _fade(n, ms=3.0):
    env = np.ones(n)
    k = min(n // 2, int(FS * ms / 1000))
    if k > 0:
        ramp = 0.5 - 0.5 * np.cos(np.linspace(0, np.pi, k))
        env[:k] = ramp
        env[-k:] = ramp[::-1]
    return env


def sine(rng, n):
    f = np.exp(rng.uniform(np.log(20), np.log(8000)))
    if rng.random() < 0.35:
        f = rng.uniform(20, 120)  # low frequencies saturate the transformer first
    t = np.arange(n) / FS
    return np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi)) * _fade(n)


def sweep(rng, n):
    f0, f1 = 20.0, rng.uniform(4000, 20000)
    if rng.random() < 0.5:
        f0, f1 = f1, f0
    t = np.arange(n) / FS
    T = n / FS
    k = np.log(f1 / f0)
    phase = 2 * np.pi * f0 * T / k * (np.exp(t / T * k) - 1)
    return np.sin(phase) * _fade(n)


def multitone(rng, n):
    t = np.arange(n) / FS
    m = rng.integers(3, 9)
    freqs = np.exp(rng.uniform(np.log(30), np.log(12000), m))
    x = sum(np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi)) for f in freqs)
    return x * _fade(n)


def noise_burst(rng, n):
    x = rng.standard_normal(n)
    if rng.random() < 0.5:  # brown-ish: energy toward the low end
        x = np.cumsum(x)
        x -= np.linspace(x[0], x[-1], n)
    env = np.exp(-np.arange(n) / FS / rng.uniform(0.02, 0.4)) if rng.random() < 0.5 else np.ones(n)
    return x * env * _fade(n, 1.0)


def drum_hit(rng, n):
    t = np.arange(n) / FS
    f_hi, f_lo = rng.uniform(100, 250), rng.uniform(40, 70)
    fdec = rng.uniform(0.01, 0.05)
    f = f_lo + (f_hi - f_lo) * np.exp(-t / fdec)
    phase = 2 * np.pi * np.cumsum(f) / FS
    body = np.sin(phase) * np.exp(-t / rng.uniform(0.05, 0.3))
    click = rng.standard_normal(n) * np.exp(-t / rng.uniform(0.001, 0.008)) * rng.uniform(0.2, 0.8)
    x = body + click
    x[: int(0.0005 * FS)] *= np.linspace(0, 1, int(0.0005 * FS))
    return x * _fade(n, 1.0)


def chord(rng, n):
    t = np.arange(n) / FS
    root = np.exp(rng.uniform(np.log(55), np.log(440)))
    voicings = ([1, 1.25, 1.5], [1, 1.2, 1.5], [1, 1.335, 1.5, 2], [1, 1.5, 2, 2.52])
    ratios = voicings[rng.integers(len(voicings))]
    dec = rng.uniform(0.1, 0.8)
    x = np.zeros(n)
    for r in ratios:
        f = root * r
        for h in range(1, 6):
            if f * h < 20000:
                x += np.sin(2 * np.pi * f * h * t + rng.uniform(0, 6.3)) / h
    return x * np.exp(-t / dec) * _fade(n, 1.0)


EVENTS = [sine, sweep, multitone, noise_burst, drum_hit, chord]
WEIGHTS = np.array([0.22, 0.12, 0.16, 0.14, 0.18, 0.18])


def make_clip(rng, seconds=1.0, level_range=(-40.0, 6.0)):
    n = int(seconds * FS)
    out = np.zeros(n)
    pos = int(rng.uniform(0, 0.02) * FS)
    while pos < n - int(0.05 * FS):
        length = int(rng.uniform(0.12, 0.5) * FS)
        length = min(length, n - pos)
        ev = rng.choice(len(EVENTS), p=WEIGHTS / WEIGHTS.sum())
        x = EVENTS[ev](rng, length)
        peak = np.max(np.abs(x)) + 1e-12
        # favour the loud end a little: that is where the stages differ most
        loud = rng.random() >= 0.7 and level_range[1] > -12.0
        lvl = rng.uniform(-12.0, level_range[1]) if loud else rng.uniform(*level_range)
        out[pos:pos + length] += x / peak * db_to_gain(lvl)
        pos += length + int(rng.uniform(0.0, 0.06) * FS)
    return out.astype(np.float32)


def make_conditions(rng, count):
    c = rng.uniform(0.0, 1.0, count)
    # the ends of the range are where the table is read; make sure they are seen
    k = max(1, count // 10)
    c[:k] = 0.0
    c[k:2 * k] = 1.0
    rng.shuffle(c)
    return c.astype(np.float32)


# ---- the held-out test programme ----------------------------------------

def test_program(seed=9001, low_sine_hz=60.0):
    """A 1.5 s programme the training never sees (its own seed and a fixed
    order of events): drum hits, a decaying chord, a low sine, a sweep and a
    multitone with silences between. Returned with peak 1.0. Without
    low_sine_hz the low sine's frequency is drawn (30 to 150 Hz), so that a
    programme made for fitting never holds the test programme's 60 Hz sine."""
    rng = np.random.default_rng(seed)
    if low_sine_hz is None:
        low_sine_hz = float(np.exp(rng.uniform(np.log(30.0), np.log(150.0))))
    parts = []
    gap = np.zeros(int(0.03 * FS))
    for fn, secs in ((drum_hit, 0.25), (chord, 0.35), (sine_fixed(low_sine_hz), 0.25), (drum_hit, 0.2),
                     (sweep, 0.2), (multitone, 0.15)):
        x = fn(rng, int(secs * FS))
        parts += [x / (np.max(np.abs(x)) + 1e-12), gap]
    x = np.concatenate(parts)
    return (x / np.max(np.abs(x))).astype(np.float32)


def sine_fixed(freq):
    def fn(rng, n):
        t = np.arange(n) / FS
        return np.sin(2 * np.pi * freq * t) * _fade(n)
    return fn


def plot_signals():
    """Drum-like transient and a 40 Hz sine, each 0.25 s, peak 1.0."""
    rng = np.random.default_rng(424242)
    drum = drum_hit(rng, int(0.25 * FS))
    drum /= np.max(np.abs(drum))
    lf = sine_fixed(40.0)(rng, int(0.25 * FS))
    return {"drum": drum.astype(np.float32), "sine40": lf.astype(np.float32)}
