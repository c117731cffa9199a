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


# --- Harmonic rows ---------------------------------------------------------
#
# On a steady sine read over whole periods, the complex DFT bin of harmonic k
# of the stage output is gain * (X_k + norm * sum_j w_j H_jk), H_jk the bin of
# head input j (the bias has a bin only at DC): linear in the head weights,
# like the waveform. So the reference's bins of the drawn training sines
# (harmonic_loss.SineSet) enter the least squares as rows of their own, real
# and imaginary part each. A row is scaled by the reference's own magnitude,
# so that it reads as a relative error (a 2 dB miss is about 26 %), floored
# at ABSENT_DB below the fundamental: a harmonic the reference lacks is
# pushed under that level. The network sees the reference's input phase, so
# the bins are matched as complex numbers, phase included.

HARMONIC_ORDERS = (1, 2, 3, 4, 5)
# (weight of the harmonic rows against the waveform fit, magnitudes only) of
# the candidates; the rows' mean is about 1 where the harmonics are far off,
# the waveform fit's a cell ESR of about 0.01
HARMONIC_CANDIDATES = tuple((lam, mag) for lam in (1e-4, 1e-3, 3e-3, 1e-2, 3e-2) for mag in (False, True))
HARMONIC_RIDGE = 1e-8
HARMONIC_PASSES = 24
# a row's weight grows by (error / aim) ** HARMONIC_STEP while it misses its aim
HARMONIC_STEP = 0.5
# aims inside the table's tolerances: present harmonics at this share of the
# tolerance in dB, absent ones at the floor, the fundamental within 0.25 dB
AIM_SHARE = 0.75
FUNDAMENTAL_AIM_DB = 0.25
# the training set's robust loss takes this share of the waveform fit (as in
# cell_fit), the fit programmes' cells the rest
HARMONIC_SHARE = 0.3
ROW_WEIGHT_CAP = 100.0
# a row NEAR_MISS aims or more out loses weight by FAR_DECAY a pass (None:
# every missing row gains); on the 64-unit transformer A LSTM the far rows
# losing weight took the validation sines met from 67 to 75 of 96
NEAR_MISS = 3.0
FAR_DECAY = 0.5
ABSENT_DB = -76.0
PRESENT_DB = -80.0
TABLE_ABSENT_DB = -70.0


def _dft_rows(f, count, fs):
    """(rows, orders, count) complex exponentials exp(-2 pi i k f n / fs)."""
    n = np.arange(count)
    k = np.asarray(HARMONIC_ORDERS, np.float64)
    return np.exp(-2j * np.pi * np.asarray(f, np.float64)[:, None, None] * k[None, :, None] * n / fs)


@torch.no_grad()
def _sine_features(net, family, sines):
    """What the head reads over the read span of every sine (rows x samples x
    features), from the same start as harmonic_loss.read_span."""
    from harmonic_loss import READ_SAMPLES
    if family == "lstm":
        x = sines.x / sines.norm
        inp = torch.stack([x, sines.c.view(-1, 1).expand_as(x)], dim=-1)
        split = x.shape[1] - READ_SAMPLES
        state = net.warm_state(len(x))
        for t0 in range(0, split, LSTM_PIECE):
            _, state = net.lstm(inp[:, t0:min(split, t0 + LSTM_PIECE)], state)
        h, _ = net.lstm(inp[:, split:], state)
        return h.double().numpy()
    rf = film_receptive_field(net.layers)
    x = sines.x[:, -(READ_SAMPLES + rf):] / sines.norm
    frames = torch.stack([x, sines.c.view(-1, 1).expand_as(x)], dim=1)
    return net.features(frames, sines.c).transpose(1, 2)[:, rf:].double().numpy()


class HarmonicRows:
    """The complex rows of one sine set: a (rows, orders, weights + bias), the
    part of each output bin the head makes; t the reference's bin minus the
    part the residual path makes; scale the row's 1 / magnitude; present
    whether the reference has the harmonic (order 1 always)."""

    def __init__(self, a, t, ref_bins, x_bins=None):
        self.a, self.t = a, t
        self.ref = ref_bins
        self.x = np.zeros_like(ref_bins) if x_bins is None else x_bins
        fund = np.abs(ref_bins[:, :1])
        self.ref_rel_db = 20.0 * np.log10(np.maximum(np.abs(ref_bins[:, 1:]), 1e-300) / fund)
        self.present = self.ref_rel_db > PRESENT_DB
        self.scale = 1.0 / np.maximum(np.abs(ref_bins), fund * 10.0 ** (ABSENT_DB / 20.0))

    @classmethod
    def from_sines(cls, net, family, sines):
        from harmonic_loss import READ_SAMPLES
        from common import SAMPLE_RATE
        e = _dft_rows(sines.f, READ_SAMPLES, SAMPLE_RATE)
        h = _sine_features(net, family, sines)
        hb = np.einsum("rkn,rnj->rkj", e, h)
        gain = sines.gain.double().numpy()[:, None, None]
        a = np.concatenate([hb, np.zeros(hb.shape[:2] + (1,))], axis=2) * gain * sines.norm
        x_bins = np.einsum("rkn,rn->rk", e, sines.x[:, -READ_SAMPLES:].double().numpy()) * gain[:, :, 0]
        ref = np.einsum("rkn,rn->rk", e, sines.y_read.astype(np.float64))
        return cls(a, ref - x_bins, ref, x_bins)

    def aims(self, tolerance_db):
        """Each row's largest relative error inside its aim."""
        aim = np.where(self.present, 10.0 ** (AIM_SHARE * tolerance_db / 20.0) - 1.0, 1.0)
        return np.concatenate([np.full((len(aim), 1), 10.0 ** (FUNDAMENTAL_AIM_DB / 20.0) - 1.0), aim], axis=1)

    def relative_errors(self, w, magnitudes=False):
        if magnitudes:
            return np.abs(np.abs(self.a @ w + self.x) - np.abs(self.ref)) * self.scale
        return np.abs(self.a @ w - self.t) * self.scale

    def levels_db(self, w):
        """Harmonic levels of the output in dB re its fundamental (H2..H5)."""
        y = np.abs(self.a @ w + self.x)
        return 20.0 * np.log10(np.maximum(y[:, 1:], 1e-300) / np.maximum(y[:, :1], 1e-300))

    def checks_met(self, w, tolerance_db):
        """How many harmonics meet the fidelity table's rule, of how many."""
        lv = self.levels_db(w)
        ok = np.where(self.present, np.abs(lv - self.ref_rel_db) <= tolerance_db, lv < TABLE_ABSENT_DB)
        return int(ok.sum()), ok.size

    def normal_equations(self, u, about=None):
        """sum over rows of u |scale (a w - t)|^2 / rows as (M, b). With
        `about` (head weights), magnitudes only, by one Gauss-Newton step from
        there: each bin's part along its present phase p is held to the
        reference's magnitude, Re(conj(p) (a w + x)) = |ref|, and the part
        across it is left free."""
        s = (self.scale * np.sqrt(u))[:, :, None]
        if about is None:
            a, t = (self.a * s).reshape(-1, self.a.shape[2]), (self.t[:, :, None] * s).reshape(-1)
            return (a.conj().T @ a).real / len(a), (a.conj().T @ t).real / len(a)
        y = self.a @ about + self.x
        p = np.conj(y / np.maximum(np.abs(y), 1e-300))
        a = ((p[:, :, None] * self.a).real * s).reshape(-1, self.a.shape[2])
        t = ((np.abs(self.ref) - (p * self.x).real)[:, :, None] * s).reshape(-1)
        return a.T @ a / len(a), a.T @ t / len(a)


def row_weight_step(miss):
    """Factor on a row's weight from its error in units of its aim: a near
    miss gains weight, a row far out of reach (NEAR_MISS aims or more) loses
    it, so that the few weights of a head go where they can meet a check."""
    if NEAR_MISS is None:
        return np.maximum(1.0, miss) ** HARMONIC_STEP
    return np.where(miss < NEAR_MISS, np.maximum(1.0, miss) ** HARMONIC_STEP, FAR_DECAY)


def harmonic_fit(training, cells, rows, w0, lam, ridge, tolerance_db, limit, silence=None, share=HARMONIC_SHARE,
                 magnitudes=False):
    """Head weights that meet the training sines' harmonics while the fit
    programmes' worst cell stays at most limit.

    The waveform part is cell_fit's: the fit programmes' cells under
    multiplicative weights beside a share of the training set's robust loss
    (its weights from w0). A robust loss alone does not guard the ESR: it
    caps the loud, strongly distorted clips whose waveform the harmonic rows
    move most, and the worst cell (full conditioning at -6 dBFS) went from
    0.025 to 0.35 while it fell. Each pass adds lam times the harmonic rows;
    a row that misses its aim gains weight for the next pass (at most
    ROW_WEIGHT_CAP times the mean). Returns (weights or None, passes'
    record): the pass with the most training-sine harmonics met among those
    within the limit, then the lowest worst cell. With magnitudes, the rows
    hold the bins' magnitudes only (Gauss-Newton from w0, a step a pass)."""
    t_ata, t_atb, t_btb, t_energy, t_weight = training
    t_v = t_weight / t_energy / t_weight.sum()
    t_v = t_v * robust_weight(clip_esr(w0, t_ata, t_atb, t_btb, t_energy), CELL_ROBUST_TAU)
    t_m, t_b = np.einsum("n,nij->ij", t_v, t_ata), t_v @ t_atb
    c_ata, c_atb, _ = cells[0]
    cell = cells[2]
    pooled = np.bincount(cell, cells[1])
    u = np.full(len(pooled), 1.0 / len(pooled))
    aims = rows.aims(tolerance_db)
    ur = np.ones_like(aims)
    best, record, w = None, [], w0
    for _ in range(HARMONIC_PASSES):
        v = (u / pooled)[cell]
        m = (1.0 - share) * np.einsum("n,nij->ij", v, c_ata) + share * t_m
        if silence is not None:
            m = m + silence
        hm, hb = rows.normal_equations(ur, w if magnitudes else None)
        m = m + lam * hm
        m = m + ridge * np.trace(m) / len(m) * np.eye(len(m))
        w = np.linalg.solve(m, (1.0 - share) * (v @ c_atb) + share * t_b + lam * hb)
        e = cell_esr(w, *cells)
        met = rows.checks_met(w, tolerance_db)[0]
        record.append((met, float(e.max())))
        if e.max() <= limit and (best is None or (met, -e.max()) > (best[0], -best[1])):
            best = (met, e.max(), w)
        u = next_cell_weights(u, e)
        ur = ur * row_weight_step(rows.relative_errors(w, magnitudes) / aims)
        ur = np.minimum(ur / ur.mean(), ROW_WEIGHT_CAP)
    return (None if best is None else best[2]), record


def _self_check():
    """Features with known bins: a sine, its square and its cube. The
    reference is 0.5 s + 0.01 s^2 + 0.002 s^3 (H2 and H3 present, H4 and H5
    absent); with the waveform fit ill-posed (a plain copy of the sine is
    all it sees) the harmonic rows alone must set the other two weights.
    Returns the largest relative weight error."""
    from common import SAMPLE_RATE
    fs, f0, count = SAMPLE_RATE, 1000.0, 960
    n = np.arange(count)
    s = np.sin(2 * np.pi * f0 * n / fs + 0.4)
    feats = np.stack([s, s * s, s ** 3], axis=1)
    truth = np.array([0.5, 0.01, 0.002, 0.0])
    e = _dft_rows([f0], count, fs)[0]
    hb = e @ feats
    a = np.concatenate([hb, np.zeros((len(HARMONIC_ORDERS), 1))], axis=1)[None]
    y = np.concatenate([feats, np.ones((count, 1))], axis=1) @ truth
    rows = HarmonicRows(a, (e @ y)[None], (e @ y)[None])
    # waveform equations that only see the sine's own weight
    only = np.zeros((1, 4, 4))
    only[0, 0, 0] = s @ s
    eq = (only, np.array([[s @ (0.5 * s), 0.0, 0.0, 0.0]]), np.array([(0.5 * s) @ (0.5 * s)]))
    energy = np.array([eq[2][0]])
    with np.errstate(invalid="ignore"):  # the waveform fit is exact here: every cell at 0
        w, _ = harmonic_fit((*eq, energy, np.ones(1)), (eq, energy, np.zeros(1, int)), rows, np.zeros(4), 1.0,
                            1e-12, 2.0, 1.0)
    if w is None:
        return float("inf")
    worst = float(np.max(np.abs(w[:3] - truth[:3]) / truth[:3]))
    met, total = rows.checks_met(w, 2.0)
    return worst if met == total else float("inf")


if __name__ == "__main__":
    worst = _self_check()
    if not worst <= 1e-6:
        raise SystemExit(f"harmonic rows: weights recovered to {worst:.3g} relative only")
    print(f"harmonic rows self-check: weights recovered to {worst:.2e} relative")
