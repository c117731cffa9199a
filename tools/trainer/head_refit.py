"""Least-squares refit of a trained network's head.

The head is the last linear layer: the stage output is linear in its weights
once the rest of the network has run, so its best weights for the training
loss follow from per-clip normal equations, without gradient steps. A plain
fit is not the best one: the training set holds clips driven far beyond
anything the fidelity table reads (a transformer clip at +6 dBFS and full
tolerance that no network here follows), and those set a plain fit's
weights for every other clip. The robust fit counts a clip whose error is
above a share tau of its energy with the weight tau / error, in a few
reweighted passes from the trained head.
"""
import numpy as np
import torch

from train import SILENCE_CONDITIONS, SILENCE_REFERENCE_ENERGY, SILENCE_WEIGHT, film_frames, lstm_input, \
    silence_frame_weights, silence_frames
from common import film_receptive_field, robust_weight

# (tau, ridge relative to the mean diagonal) of the candidates a refit keeps;
# the bank units of the large LSTMs are nearly collinear, and the ridge keeps
# their weights of the size training gives them
CANDIDATES = tuple((tau, ridge) for tau in (0.01, 0.03, 0.1) for ridge in (1e-9, 1e-7))
PASSES = 4
CLIPS_AT_ONCE = 16
LSTM_PIECE = 8192


@torch.no_grad()
def _features(net, family, data, idx, t0, t1, state):
    """What the head reads for clips idx over samples t0..t1 (clips x samples
    x features), and the LSTM state after them."""
    if family == "lstm":
        h, state = net.lstm(lstm_input(data, idx, t0, t1), state)
        return h, state
    return net.features(film_frames(data, idx), data.c[idx]).transpose(1, 2), None


@torch.no_grad()
def clip_normal_equations(net, family, data, extra=None):
    """Per clip: A^T A, A^T b and b^T b, where A w (w = head weights, then
    bias) is the part of the stage output the head makes and b the reference
    minus the rest. extra: (function of the clip index giving further head
    inputs, samples x m, their count m), appended after the bias."""
    n, T = data.x.shape
    k = net.linear.in_features + 1 + (extra[1] if extra else 0)
    ata, atb, btb = np.zeros((n, k, k)), np.zeros((n, k)), np.zeros(n)
    for j0 in range(0, n, CLIPS_AT_ONCE):
        idx = torch.arange(j0, min(n, j0 + CLIPS_AT_ONCE))
        scale = (data.gain[idx] * data.norm).double().numpy()
        state = net.warm_state(len(idx)) if family == "lstm" else None
        more = [extra[0](j) for j in idx.tolist()] if extra else None
        piece = LSTM_PIECE if family == "lstm" else T
        for t0 in range(0, T, piece):
            t1 = min(T, t0 + piece)
            h, state = _features(net, family, data, idx, t0, t1, state)
            h = h.double().numpy()
            x = data.x[idx, t0:t1].double().numpy()
            y = data.y[idx, t0:t1].double().numpy()
            for q, j in enumerate(idx.tolist()):
                a = [h[q], np.ones((t1 - t0, 1))]
                if extra:
                    a.append(more[q][t0:t1])
                a = np.concatenate(a, axis=1) * scale[q]
                b = y[q] - data.gain[j].item() * data.residual * x[q]
                ata[j] += a.T @ a
                atb[j] += a.T @ b
                btb[j] += b @ b
    return ata, atb, btb


@torch.no_grad()
def silence_normal_equations(net, data):
    """The FiLM stack's start from silence and offset at rest
    (train.film_silence_loss) as a quadratic form in the head weights,
    already weighted as the loss weighs it."""
    rf = film_receptive_field(net.layers)
    conditions = torch.linspace(0.0, 1.0, SILENCE_CONDITIONS)
    f = net.features(silence_frames(conditions, rf), conditions).double().numpy()
    a = np.concatenate([f.transpose(0, 2, 1), np.ones((len(f), rf + 1, 1))], axis=2) * data.norm
    m = np.einsum("ntk,t,ntl->kl", a, silence_frame_weights(rf).double().numpy(), a)
    return SILENCE_WEIGHT * m / (len(f) * SILENCE_REFERENCE_ENERGY)


def head_weights(net):
    return np.concatenate([net.linear.weight.detach().double().numpy()[0],
                           net.linear.bias.detach().double().numpy()])


def clip_esr(w, ata, atb, btb, energy):
    return (btb - 2.0 * atb @ w + np.einsum("i,nij,j->n", w, ata, w)) / energy


def robust_fit(equations, energy, weight, w0, tau, ridge, silence=None):
    """Head weights after PASSES reweighted least-squares passes from w0."""
    ata, atb, btb = equations
    base = weight / energy / weight.sum()
    w = w0
    for _ in range(PASSES):
        v = base * robust_weight(clip_esr(w, ata, atb, btb, energy), tau)
        m = np.einsum("n,nij->ij", v, ata)
        if silence is not None:
            m = m + silence
        m = m + ridge * np.trace(m) / len(m) * np.eye(len(m))
        w = np.linalg.solve(m, v @ atb)
    return w


# (share of the training set's robust loss, ridge) of the candidates a refit
# by cells keeps; the share keeps material the programmes lack (noise, clips
# driven to +6 dBFS, quiet events) near its trained fit
CELL_CANDIDATES = tuple((share, ridge) for share in (0.1, 0.3) for ridge in (1e-9, 1e-7))
CELL_PASSES = 60
CELL_STEP = 0.5
CELL_ROBUST_TAU = 0.03


def pooled_cell_esr(err, energy, cell):
    """Error-to-signal ratio of every cell from its rows' (programmes')
    squared error and energy."""
    return np.bincount(cell, err) / np.bincount(cell, energy)


def next_cell_weights(u, e):
    """One multiplicative-weights step: a cell whose ESR e is above the mean
    gains weight."""
    u = np.asarray(u) * (e / e.mean()) ** CELL_STEP
    return u / u.sum()


def cell_esr(w, equations, energy, cell):
    """Every cell's ESR with the head weights w."""
    ata, atb, btb = equations
    return pooled_cell_esr(clip_esr(w, ata, atb, btb, np.ones_like(energy)), energy, cell)


def cell_fit(cell_equations, cell_energy, cell, training, w0, share, ridge, silence=None):
    """Head weights that bring down the worst cell of the fit programmes.

    The fidelity table judges a network by its worst cell (one conditioning
    value at one level), and the training loss, a mean over clips, leaves
    a few cells well above the rest. Multiplicative weights over the cells
    (a cell above the mean gains weight in the next pass) approach the
    least-squares fit of the worst cell; the training set's robust loss
    (weighted as robust_fit weighs it, from w0) takes the fixed share. The
    pass with the lowest worst cell is returned."""
    ata, atb, _ = cell_equations
    t_ata, t_atb, t_btb, t_energy, t_weight = training
    t_v = t_weight / t_energy / t_weight.sum()
    t_v = t_v * robust_weight(clip_esr(w0, t_ata, t_atb, t_btb, t_energy), CELL_ROBUST_TAU)
    t_m, t_b = np.einsum("n,nij->ij", t_v, t_ata), t_v @ t_atb
    pooled = np.bincount(cell, cell_energy)
    u = np.full(len(pooled), 1.0 / len(pooled))
    best, best_worst = w0, cell_esr(w0, cell_equations, cell_energy, cell).max()
    for _ in range(CELL_PASSES):
        v = (u / pooled)[cell]
        m = (1.0 - share) * np.einsum("n,nij->ij", v, ata) + share * t_m
        if silence is not None:
            m = m + silence
        m = m + ridge * np.trace(m) / len(m) * np.eye(len(m))
        w = np.linalg.solve(m, (1.0 - share) * (v @ atb) + share * t_b)
        e = cell_esr(w, cell_equations, cell_energy, cell)
        if e.max() < best_worst:
            best, best_worst = w, e.max()
        u = next_cell_weights(u, e)
    return best


def with_head(net, w):
    with torch.no_grad():
        net.linear.weight.copy_(torch.from_numpy(w[:-1]).view(1, -1))
        net.linear.bias.copy_(torch.from_numpy(w[-1:]))
    return net
