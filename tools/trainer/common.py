"""Shared constants of the trainer: the documents it writes, the stages, the
chain's input scaling and the paths.

The networks are judged by what the plug-in's sample chain makes of them, so
everything here follows the chain's arithmetic: a network sees
    in0 = x / (referenceScale * normFactor), in1 = conditioning (0..1)
and the stage output is
    tube:        y = x + referenceScale * normFactor * net
    transformer: y = (x + referenceScale * normFactor * net) * transformerGain(c)
The networks are scale-free in referenceScale, so training runs at 1.0.
"""
import json
import os
from pathlib import Path

import numpy as np

SAMPLE_RATE = 96000

REPO = Path(__file__).resolve().parents[2]
RESOURCES = REPO / "resources"
DOCS = REPO / "docs"
TEST_DATA = REPO / "tests" / "data" / "trained_models"
DATA_ROOT = Path(os.environ.get("TESSIVAR_TRAIN_DATA", "/work/train-data"))

# Input scaling per stage, the same in every network family. These are the
# float values the runtime reads (-2 dB for the tube; the transformer values
# keep each pattern's residual target near unit scale).
NORM_FACTOR = {"tube": 0.7943282, "transA": 1.022135, "transB": 1.3460643}
GAIN_RANGE_DB = {"tube": (-22.0, 22.0), "transA": (-24.0, 24.0), "transB": (-24.0, 24.0)}
CURVE_DOC = {"transA": "static_curves_trans_A.json", "transB": "static_curves_trans_B.json"}
STAGES = ("tube", "transA", "transB")

FILM_VARIANTS = {
    # name: (layers, channels)
    "film16": (10, 16),
    "film24": (20, 24),
    "film8": (10, 8),
}


def film_dilations(layers):
    return [2 ** (i % 10) for i in range(layers)]


def film_receptive_field(layers):
    return 2 * sum(film_dilations(layers))


# Every document the trainer writes: file name -> (family, size, stage).
# "default" is the one-input fallback that replaces a missing 32-unit document.
DOCUMENTS = {
    "default_model.json": ("lstm", 32, "default"),
    "model_tube_R_lstm_sd.json": ("lstm", 32, "tube"),
    "model_trans_A_lstm_sd.json": ("lstm", 32, "transA"),
    "model_trans_B_lstm_sd.json": ("lstm", 32, "transB"),
    "model_tube_R_lstm_sd_64.json": ("lstm", 64, "tube"),
    "model_trans_A_lstm_sd_64.json": ("lstm", 64, "transA"),
    "model_trans_B_lstm_sd_64.json": ("lstm", 64, "transB"),
    "model_tube_R_lstm_sd_96.json": ("lstm", 96, "tube"),
    "model_trans_A_lstm_sd_96.json": ("lstm", 96, "transA"),
    "model_trans_B_lstm_sd_96.json": ("lstm", 96, "transB"),
    "film_tube_R.json": ("film", "film16", "tube"),
    "film_trans_A.json": ("film", "film16", "transA"),
    "film_trans_B.json": ("film", "film16", "transB"),
    "film_tube_R_plus.json": ("film", "film24", "tube"),
    "film_trans_A_plus.json": ("film", "film24", "transA"),
    "film_trans_B_plus.json": ("film", "film24", "transB"),
    "film_tube_R_10L8ch.json": ("film", "film8", "tube"),
    "film_trans_A_10L8ch.json": ("film", "film8", "transA"),
    "film_trans_B_10L8ch.json": ("film", "film8", "transB"),
}

# The fallback stands in for any stage; it is trained on the tube at 0 dB
# drive, the most neutral setting, and has no conditioning input.
DEFAULT_MODEL_STAGE = "tube"
DEFAULT_MODEL_CONDITION = 0.5


def doc_stage_data(doc):
    stage = DOCUMENTS[doc][2]
    return DEFAULT_MODEL_STAGE if stage == "default" else stage


def robust_weight(esr, tau):
    """The weight a clip keeps in a robust fit: 1 up to an error of tau of its
    energy, tau / esr above (such a clip counts as an error of tau)."""
    return np.minimum(1.0, tau / np.maximum(esr, 1e-12))


def wet_amount(c):
    """The chain's wet amount of a stage at conditioning c (0.01 + 0.99 c^2)."""
    return 0.01 + 0.99 * np.asarray(c, dtype=np.float64) ** 2


class TransformerGain:
    """The chain multiplies the transformer networks' output by the inverse
    small-signal gain of the static transformer curves at the tolerance. This
    mirrors that computation (measured at +/-0.12589, blended between the two
    curves that bracket the key) so the targets can be divided by it."""

    def __init__(self, stage):
        self.keys = None
        self.values = None
        if stage not in CURVE_DOC:
            return
        path = RESOURCES / CURVE_DOC[stage]
        if not path.exists():
            return
        doc = json.loads(path.read_text())
        curves = [c for c in doc.get("curves", []) if isinstance(c, dict) and "curve" in c]
        if not curves:
            return
        self.curves = [np.asarray(c["curve"], dtype=np.float32) for c in curves]
        self.keys = np.asarray([c.get("gain_norm", 0.5) for c in curves], dtype=np.float32)
        self.table_size = int(doc.get("table_size", 2048))
        vals = []
        for i in range(len(curves)):
            g = (abs(self._lookup_one(i, 0.12589)) + abs(self._lookup_one(i, -0.12589))) * 0.5 / 0.12589
            vals.append(1.0 / g if g > 1e-6 else 1.0)
        self.values = np.asarray(vals, dtype=np.float32)

    def _lookup_one(self, i, x):
        n = np.float32(self.table_size - 1)
        p = (np.float32(x) + np.float32(1)) * np.float32(0.5) * n
        p = min(max(p, np.float32(0)), n)
        idx = int(p)
        nxt = min(idx + 1, int(n))
        f = p - np.float32(idx)
        a = self.curves[i]
        return float(f * a[nxt] + (np.float32(1) - f) * a[idx])

    def available(self):
        return self.values is not None

    def __call__(self, key):
        if self.values is None:
            return 1.0
        k = self.keys
        if len(k) == 1:
            return float(self.values[0])
        for i in range(len(k) - 1):
            if key <= k[i + 1]:
                d = k[i + 1] - k[i]
                w = (key - k[i]) / d if d > 1e-6 else 0.0
                return float((1 - w) * self.values[i] + w * self.values[i + 1])
        return float(self.values[-1])


def stage_gain_fn(stage):
    """Function c -> the factor the chain applies after the residual sum."""
    if stage in ("transA", "transB"):
        return TransformerGain(stage)
    return lambda c: 1.0
