"""Which units of a bank to build when it holds more than the network has
room for.

A bank may offer more fixed units than fit beside the smaller network's, for
instance the driven units of linear_start beside a flux bank. The fidelity
table judges a network by its worst cell, so the units are chosen for the
fit of the worst cells of the fit programmes (dataset.FIT_PROGRAMMES): with
the smaller network's units, a bias and every bank unit in the head, cell
weights from the multiplicative-weights fit of head_refit, the unit whose
removal raises the weighted least-squares error least is dropped, one at a
time, until the bank fits. The cell weights are fitted again every few
removals, since the worst cells move as units go.
"""
import numpy as np

import head_refit
from linear_start import bank_outputs

RIDGE = 1e-9
CELL_PASSES = 30
REWEIGH_EVERY = 8


def cell_equations(small, units, progs):
    """Per programme row: A^T A, A^T b and b^T b for the head weights of
    small's units, a bias and every bank unit (in that order)."""
    def bank(j):
        return bank_outputs(units, progs.x[j:j + 1].double().numpy() / progs.norm,
                            progs.c[j:j + 1].double().numpy())[0].astype(np.float32)
    return head_refit.clip_normal_equations(small, "lstm", progs, (bank, len(units)))


def _columns(equations, cols):
    """The normal equations of the head inputs cols alone."""
    ata, atb, btb = equations
    return ata[:, cols][:, :, cols], atb[:, cols], btb


def _weighted_fit(sub, v):
    m = np.einsum("n,nij->ij", v, sub[0])
    m = m + RIDGE * np.trace(m) / len(m) * np.eye(len(m))
    return m, v @ sub[1]


def _cell_weights(sub, energy, cell):
    """The cell weights of the pass with the lowest worst cell."""
    pooled = np.bincount(cell, energy)
    u = np.full(len(pooled), 1.0 / len(pooled))
    best, best_worst = u, np.inf
    for _ in range(CELL_PASSES):
        m, r = _weighted_fit(sub, (u / pooled)[cell])
        e = head_refit.cell_esr(np.linalg.solve(m, r), sub, energy, cell)
        if e.max() < best_worst:
            best, best_worst = u, e.max()
        u = head_refit.next_cell_weights(u, e)
    return best


def kept_units(small, units, progs, room, log=print):
    """Indices of the room bank units to build (in bank order)."""
    equations = cell_equations(small, units, progs)
    energy = (progs.y.double() ** 2).sum(dim=1).numpy()
    fixed = list(range(small.hidden + 1))
    kept = list(range(len(units)))
    pooled = np.bincount(progs.cell, energy)
    u = _cell_weights(equations, energy, progs.cell)
    while len(kept) > room:
        sub = _columns(equations, fixed + [len(fixed) + j for j in kept])
        m, r = _weighted_fit(sub, (u / pooled)[progs.cell])
        inverse = np.linalg.inv(m)
        w = inverse @ r
        loss = (w ** 2 / np.diag(inverse))[len(fixed):]
        del kept[int(np.argmin(loss))]
        if (len(kept) - room) % REWEIGH_EVERY == 0:
            u = _cell_weights(_columns(equations, fixed + [len(fixed) + j for j in kept]), energy, progs.cell)
    log(f"bank pruned to {room} of {len(units)} units")
    return kept
