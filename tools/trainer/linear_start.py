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
from typing import NamedTuple

import numpy as np
import scipy.signal
import scipy.special
import torch

from common import NORM_FACTOR, robust_weight, wet_amount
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


def fixed_unit_count(net):
    """How many leading units are built ones (a bank, the linear start):
    those take nothing from the recurrent state, which no trained unit keeps
    exactly at zero."""
    h = net.hidden
    whh = net.lstm.weight_hh_l0.detach()
    count = 0
    while count < h and all(not torch.any(whh[g * h + count]) for g in range(4)):
        count += 1
    return count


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


# The larger LSTMs grown with a correction bank (grow_with_low_passes): fixed
# units that each put out o(c) tanh(cell), the cell a one-pole low-pass of the
# input at a time constant and a cell scale, the output gate o opening with
# the conditioning in one of a few ways. At a small scale a unit is a linear
# low-pass; at scale 1 and 3 the low-passed signal saturates, as a
# transformer's flux does. The head weighs them with a least-squares fit.
BANK_TIME_CONSTANTS = np.geomspace(1.0, 16000.0, 16)
# The reference drives its transformer by 10^((48 c - 24) / 20), 16 times
# harder at full tolerance than at half, while the network's input is the
# undriven signal: the "flux" banks saturate at cell scales that far apart,
# on fewer and longer time constants (the error left sits below 200 Hz), and
# "flux_high" opens its gates only in the upper half of the tolerance range.
FLUX_TIME_CONSTANTS = np.geomspace(8.0, 16000.0, 8)
FLUX_SCALES = (1.0, 4.0, 16.0, 48.0)
BANKS = {
    # name: (cell scales, output gates as (bias, conditioning weight), fit down-weights badly fitted clips,
    #        time constants[, with driven units])
    "linear": ((CELL_INPUT_WEIGHT,), ((OUTPUT_GATE_BIAS, 0.0), (-3.0, 6.0), (-8.0, 10.0)), False,
               BANK_TIME_CONSTANTS),
    "saturating": ((1.0, 3.0), ((OUTPUT_GATE_BIAS, 0.0), (-3.0, 6.0)), True, BANK_TIME_CONSTANTS),
    "flux": (FLUX_SCALES, ((OUTPUT_GATE_BIAS, 0.0), (-3.0, 6.0)), True, FLUX_TIME_CONSTANTS),
    "flux_high": (FLUX_SCALES, ((-3.0, 6.0), (-9.0, 12.0)), True, FLUX_TIME_CONSTANTS),
    "flux_top": (FLUX_SCALES, ((-9.0, 12.0), (-15.0, 16.0)), True, FLUX_TIME_CONSTANTS),
    "flux_top_hot": ((3.0, 8.0, 24.0, 72.0), ((-9.0, 12.0), (-15.0, 16.0)), True, FLUX_TIME_CONSTANTS),
    "flux_top_steep": (FLUX_SCALES, ((-12.0, 15.0), (-24.0, 25.0)), True, FLUX_TIME_CONSTANTS),
    "flux_top_hotter": ((6.0, 16.0, 48.0, 144.0), ((-9.0, 12.0), (-15.0, 16.0)), True, FLUX_TIME_CONSTANTS),
    "flux_top_hot_long": ((3.0, 8.0, 24.0, 72.0), ((-9.0, 12.0), (-15.0, 16.0)), True,
                          np.geomspace(32.0, 32000.0, 8)),
    # flux_top_hot's units and a grid of driven units (DRIVEN_TIME_CONSTANTS
    # x DRIVEN_SCALES, both kinds), pruned to the room the network leaves
    "flux_driven": ((3.0, 8.0, 24.0, 72.0), ((-9.0, 12.0), (-15.0, 16.0)), True, FLUX_TIME_CONSTANTS, True),
}
# Driven units follow the reference's drive instead of opening a gate with
# the tolerance: an input gate in its exponential range, sigmoid(b + k c)
# ~ e^b e^(k c) with k = DRIVE_SLOPE, scales the cell by the drive itself, so
# one unit sees the core's flux at every tolerance. Two kinds read it: one
# puts it out divided by the drive again (output gate sigmoid(-2 - k c)), as
# the magnetising current's drop reaches the output, the other only while
# the input is positive (output gate sigmoid(DIRECTION_SLOPE x)), since the
# core's loop makes that drop depend on which way the flux is moving.
DRIVE_SLOPE = math.log(10.0) * 48.0 / 20.0
DRIVEN_TIME_CONSTANTS = (1000.0, 4000.0, 16000.0, 64000.0)
DRIVEN_SCALES = (3.0, 10.0, 30.0, 100.0, 300.0)
DRIVEN_INPUT_GATE = 0.12
DRIVEN_CELL_INPUT_LIMIT = 0.5
UNDRIVEN_OUTPUT_BIAS = -2.0
DIRECTION_SLOPE = 1000.0
BANK_RIDGE = 1e-4
# clips whose error is above this share of their energy count less in the fit
# of a "saturating" bank, in proportion: the few clips driven far into
# saturation would otherwise set the weights for all the others
BANK_ROBUST_ESR = 0.01


def _sigmoid(v):
    # expit saturates without overflow: the direction gates take the sample
    # times a thousand
    return scipy.special.expit(v)


class BankUnit(NamedTuple):
    """One fixed unit: cell input weight w on the sample, and the gates'
    pre-activations as bias + weight * conditioning (+ weight * sample for
    the output gate). The cell's DC gain on the input is
    w * sigmoid(input gate) / (1 - sigmoid(forget gate))."""
    w: float
    input_bias: float
    input_cond: float
    forget_bias: float
    output_bias: float
    output_cond: float
    output_input: float = 0.0


def bank_units(bank):
    """Every unit of a bank, those of its gates first."""
    scales, gates, _, time_constants, *driven = BANKS[bank]
    units = []
    for ob, oc in gates:
        for scale in scales:
            for tau in time_constants:
                leak = 1.0 / tau  # 1 - f
                w = max(CELL_INPUT_WEIGHT, scale * leak)
                units.append(BankUnit(w, _gate_bias(scale * leak / w), 0.0, _gate_bias(1.0 - leak), ob, oc))
    if driven and driven[0]:
        units += _driven_units()
    return units


def _driven_units():
    units = []
    for kind in ("undriven", "direction"):
        for tau in DRIVEN_TIME_CONSTANTS:
            for scale in DRIVEN_SCALES:
                # the cell's scale at full tolerance: w * gate * tau
                gate = DRIVEN_INPUT_GATE
                w = scale / (gate * tau)
                if w > DRIVEN_CELL_INPUT_LIMIT:
                    w = DRIVEN_CELL_INPUT_LIMIT
                    gate = scale / (w * tau)
                output = (UNDRIVEN_OUTPUT_BIAS, -DRIVE_SLOPE, 0.0) if kind == "undriven" \
                    else (0.0, 0.0, DIRECTION_SLOPE)
                units.append(BankUnit(w, _logit(gate) - DRIVE_SLOPE, DRIVE_SLOPE, _gate_bias(1.0 - 1.0 / tau),
                                      *output))
    return units


def _gate_bias(p):
    return 30.0 if p >= 1.0 else -30.0 if p <= 0.0 else _logit(p)


def bank_outputs(units, u, c):
    """What the bank's units put out (clips x samples x units) for the network
    input u (the sample already divided by the norm factor) at conditions c,
    computed as the LSTM computes them from the zero warm-up state."""
    out = []
    for unit in units:
        i = _sigmoid(unit.input_bias + unit.input_cond * c)[:, None]
        f = _sigmoid(unit.forget_bias)
        cell = scipy.signal.lfilter([1.0], [1.0, -f], np.tanh(unit.w * u), axis=1) * i
        o = _sigmoid(unit.output_bias + unit.output_cond * c[:, None] + unit.output_input * u)
        out.append(o * np.tanh(cell))
    return np.stack(out, axis=-1)


def grow_with_low_passes(small, hidden, x, c, y, residual_error, gain, norm, weight, bank="linear", kept=None):
    """A larger LSTM that computes what small computes plus a bank of fixed
    low-pass units of its input (BANKS), whose head weights are the
    least-squares fit of small's remaining error (residual_error = reference
    - small's stage output, per clip) weighted per clip by weight / clip
    energy.

    The 32-unit tube network leaves most of its error below 100 Hz, and a
    linear combination of low-passes of the input, scaled by smooth functions
    of the conditioning, removes most of it; the transformers' error at high
    tolerance is partly that of a saturating flux; the added units that are left
    start as in grow_lstm. Layout: the bank's units first (so that training
    keeps them as built with freeze_linear_units), then small's units, then
    the free ones. kept: the indices of the bank's units to build, where it
    holds more than fit (bank_pruning.py)."""
    units = bank_units(bank)
    robust = BANKS[bank][2]
    if kept is not None:
        units = [units[j] for j in kept]
    k, hs = len(units), small.hidden
    if k + hs > hidden:
        raise ValueError("the bank and the smaller network do not fit")
    # the normal equations clip by clip: all clips' features at once would
    # take gigabytes
    ata, atb = np.zeros((k, k)), np.zeros(k)
    for j in range(len(c)):
        yj = np.asarray(y[j], np.float64)
        ej = np.asarray(residual_error[j], np.float64)
        energy = (yj ** 2).mean() + 1e-10
        counted = robust_weight((ej ** 2).mean() / energy, BANK_ROBUST_ESR) if robust else 1.0
        scale = math.sqrt(float(weight[j]) * counted / energy)
        feats = bank_outputs(units, np.asarray(x[j:j + 1], np.float64) / norm, np.asarray(c[j:j + 1], np.float64))[0]
        # the stage output moves by norm * gain * head weight * unit output
        A = feats * (norm * float(gain[j]) * scale)
        ata += A.T @ A
        atb += A.T @ (ej * scale)
    ata += BANK_RIDGE * np.trace(ata) / k * np.eye(k)
    a = np.linalg.solve(ata, atb)

    net = LstmNet(hidden, inputs=small.inputs)
    with torch.no_grad():
        src, dst = small.lstm, net.lstm
        gate = lambda g, j: g * hidden + j
        for g in range(4):
            rows_dst = slice(g * hidden + k, g * hidden + k + hs)
            rows_src = slice(g * hs, (g + 1) * hs)
            dst.weight_ih_l0[rows_dst] = src.weight_ih_l0[rows_src]
            dst.bias_ih_l0[rows_dst] = src.bias_ih_l0[rows_src]
            dst.bias_hh_l0[rows_dst] = src.bias_hh_l0[rows_src]
            dst.weight_hh_l0[rows_dst] = 0.0
            dst.weight_hh_l0[rows_dst, k:k + hs] = src.weight_hh_l0[rows_src]
        for j, unit in enumerate(units):
            for g in range(4):
                dst.weight_ih_l0[gate(g, j)] = 0.0
                dst.weight_hh_l0[gate(g, j)] = 0.0
                dst.bias_hh_l0[gate(g, j)] = 0.0
            dst.bias_ih_l0[gate(0, j)] = unit.input_bias
            dst.weight_ih_l0[gate(0, j), 1] = unit.input_cond
            dst.bias_ih_l0[gate(1, j)] = unit.forget_bias
            dst.bias_ih_l0[gate(2, j)] = 0.0
            dst.weight_ih_l0[gate(2, j), 0] = unit.w
            dst.bias_ih_l0[gate(3, j)] = unit.output_bias
            dst.weight_ih_l0[gate(3, j), 0] = unit.output_input
            dst.weight_ih_l0[gate(3, j), 1] = unit.output_cond
        # the bank feeds nothing back into any unit
        dst.weight_hh_l0[:, :k] = 0.0
        net.linear.weight.zero_()
        net.linear.weight[0, :k] = torch.from_numpy(a.astype(np.float32))
        net.linear.weight[:, k:k + hs] = small.linear.weight
        net.linear.bias.copy_(small.linear.bias)
    return net, k
