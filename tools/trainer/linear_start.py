"""A starting point for the transformer LSTMs that already holds the stage's
linear behaviour.

At small and moderate levels the reference transformer is mostly a linear
filter (the bass lost to the magnetising inductance, the leakage resonance);
its time constants run to thousands of samples at 96 kHz, which gradient
descent from a random start barely reaches: the networks settle on a scaled
copy of their input instead. This builds the filter in: a few units of the
LSTM become one-pole low-passes of the input at time constants from 1 to
8000 samples (input and forget gates fixed by their biases, the cell input
in the linear range of its tanh, no recurrent weights), and the dense head
weighs them with the least-squares fit of the stage's residual (reference
minus input) on the training set. The other units start at PyTorch's
initialisation with zero head weights, so the network starts as exactly the
fitted filter and training adds the nonlinear part.

The head weights of neighbouring time constants come out large and of
alternating sign, so a small step on one low-pass's gates moves the output a
lot: training keeps the low-pass units' gates as built (freeze_linear_units)
and the fit is lightly regularised.
"""
import math

import numpy as np
import scipy.signal
import torch

from common import NORM_FACTOR, wet_amount
from models import LstmNet
from train import LOSS_WEIGHT_FLOOR

TIME_CONSTANTS = np.geomspace(1.0, 8000.0, 14)
CELL_INPUT_WEIGHT = 0.05
OUTPUT_GATE_BIAS = 4.0
FIT_CLIPS = 160
RIDGE = 1e-3


def _logit(p):
    return math.log(p / (1.0 - p))


def _pole(tau):
    # a one-pole low-pass of unit DC gain: c_t = f c_(t-1) + (1 - f) u_t
    return 0.0 if tau <= 1.0 else 1.0 - 1.0 / tau


def _features(u):
    """One-pole low-passes of u (clips x samples) at every time constant."""
    out = []
    for tau in TIME_CONSTANTS:
        f = _pole(tau)
        out.append(scipy.signal.lfilter([1.0 - f], [1.0, -f], u, axis=1))
    return np.stack(out, axis=-1)


def fit(x, c, y, stage):
    """Head weights a (one per time constant) such that
    x + sum_j a_j LP_j(x) approximates y, weighted as the training loss."""
    norm = NORM_FACTOR[stage]
    x, y = x[:FIT_CLIPS].astype(np.float64), y[:FIT_CLIPS].astype(np.float64)
    w = np.maximum(wet_amount(c[:FIT_CLIPS]), LOSS_WEIGHT_FLOOR)
    energy = (y ** 2).mean(axis=1) + 1e-10
    feats = _features(x / norm) * norm
    r = y - x
    scale = np.sqrt(w / energy)[:, None]
    A = (feats * scale[:, :, None]).reshape(-1, len(TIME_CONSTANTS))
    b = (r * scale).reshape(-1)
    # ridge regression, the penalty scaled to the mean diagonal of A^T A
    ata = A.T @ A
    ata += RIDGE * np.trace(ata) / len(ata) * np.eye(len(ata))
    return np.linalg.solve(ata, A.T @ b)


def freeze_linear_units(net, count):
    """Zeroes the gradients of the first count units' gate rows (input and
    recurrent weights, biases), so that they stay the built low-passes; their
    head weights and everything else keep training."""
    h = net.hidden
    rows = torch.tensor([g * h + j for g in range(4) for j in range(count)])

    def hook(grad):
        grad = grad.clone()
        grad[rows] = 0.0
        return grad

    for p in (net.lstm.weight_ih_l0, net.lstm.weight_hh_l0, net.lstm.bias_ih_l0, net.lstm.bias_hh_l0):
        p.register_hook(hook)


def build(hidden, a, seed=0):
    """An LstmNet whose first len(a) units run the low-passes and whose head
    sums them with the weights a (stage output units)."""
    torch.manual_seed(seed)
    net = LstmNet(hidden, inputs=2)
    k = len(a)
    h = hidden
    with torch.no_grad():
        wih, whh = net.lstm.weight_ih_l0, net.lstm.weight_hh_l0
        bih, bhh = net.lstm.bias_ih_l0, net.lstm.bias_hh_l0
        gate = lambda g, j: g * h + j  # row of unit j in gate g (i, f, g, o)
        for j, tau in enumerate(TIME_CONSTANTS[:k]):
            f = _pole(tau)
            for g in range(4):
                wih[gate(g, j)] = 0.0
                whh[gate(g, j)] = 0.0
                bhh[gate(g, j)] = 0.0
            bih[gate(0, j)] = 30.0 if f == 0.0 else _logit(1.0 - f)
            bih[gate(1, j)] = -30.0 if f == 0.0 else _logit(f)
            bih[gate(2, j)] = 0.0
            wih[gate(2, j), 0] = CELL_INPUT_WEIGHT
            bih[gate(3, j)] = OUTPUT_GATE_BIAS
        # the linear units feed nothing back into the others
        whh[:, :k] = 0.0
        o = 1.0 / (1.0 + math.exp(-OUTPUT_GATE_BIAS))
        net.linear.weight.zero_()
        net.linear.bias.zero_()
        net.linear.weight[0, :k] = torch.from_numpy(np.asarray(a, np.float32)) / (o * CELL_INPUT_WEIGHT)
    return net
