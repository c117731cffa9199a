"""Judges a staged document (written by a background run with
TESSIVAR_EXPORT_TO) against the committed one, and copies it in when it is
better: more harmonic checks of the fidelity table met (or as many and a
lower worst cell on the test programme), and its ESR target still met there
(or, for a document that misses it today, a worst cell no worse than the
committed document's). Nothing is copied that would trade the
error-to-signal ratio for harmonics, nor harmonics for it, with one
exception: a document that misses its ESR target today gives way to one
that meets it with at most one check fewer, when the staged document's
harmonics are no further off in sum (the dB by which every missed check
misses its aim). A check lost by a fraction of a dB then does not keep a
network 30 % above its target.
"""
import json
import shutil
from pathlib import Path

import numpy as np

import dataset
import harmonic_table
import harmonics
from common import DOCUMENTS, RESOURCES, TEST_DATA
from evaluate import TARGETS, esr, run_document


def judge(tag, doc, parsed):
    """(worst stage ESR, mean stage ESR, harmonic checks met, checks, summed
    dB by which the missed checks miss) of a parsed document."""
    family, size, stage = DOCUMENTS[doc]
    t = dataset.load_test(tag, stage)
    pred = run_document(doc, parsed, t["x"], t["c"])
    cells = [esr(pred[k], t["y"][k]) for k in range(len(t["c"]))]
    x = harmonics.sine_inputs()
    conds = np.asarray([c for _, _, c in harmonics.cases()], np.float32)
    ref = harmonic_table.measure(harmonic_table.reference_outputs(tag, stage, x, conds))
    levels = harmonic_table.measure(harmonic_table.mirror_stage_outputs(doc, parsed, x, conds))
    verdict = harmonic_table.judge(levels, ref, harmonic_table.TOLERANCE_DB[size])
    met = sum(1 for row in verdict for ok, _ in row.values() if ok)
    total = sum(len(row) for row in verdict)
    return max(cells), float(np.mean(cells)), met, total, missed_by(verdict, ref, harmonic_table.TOLERANCE_DB[size])


def missed_by(verdict, ref, tol):
    """Sum over the missed checks of the dB beyond their aim: the tolerance
    around a present harmonic, the ceiling for an absent one."""
    total = 0.0
    for row, ref_row in zip(verdict, ref):
        for h, (ok, dev) in row.items():
            if not ok:
                present = ref_row[h] > harmonic_table.REFERENCE_PRESENT_DB
                total += abs(dev) - tol if present else dev
    return total


def better(doc, new, old):
    target = TARGETS[DOCUMENTS[doc][1]]
    esr_kept = new[0] <= target or new[0] <= old[0]
    # more harmonics right, or as many and a lower worst cell
    if esr_kept and (new[2] > old[2] or (new[2] >= old[2] and new[0] < old[0])):
        return True
    # the target met at last, the harmonics no further off in sum
    return old[0] > target >= new[0] and new[2] >= old[2] - 1 and new[4] <= old[4]


def promote(tag, doc, staging, apply=False, log=print):
    import torch
    torch.set_num_threads(1)
    staged = Path(staging) / "resources" / doc
    if not staged.exists():
        log(f"[{doc}] nothing staged")
        return False
    new = judge(tag, doc, json.loads(staged.read_text()))
    old = judge(tag, doc, json.loads((RESOURCES / doc).read_text()))
    for name, r in (("committed", old), ("staged", new)):
        log(f"[{doc}] {name:9s} worst ESR {r[0]:.4f} mean {r[1]:.4f}, harmonics met {r[2]} of {r[3]}, "
            f"missed by {r[4]:.1f} dB in sum")
    ok = better(doc, new, old)
    log(f"[{doc}] staged document {'is' if ok else 'is not'} better")
    if ok and apply:
        shutil.copyfile(staged, RESOURCES / doc)
        expected = doc.replace(".json", ".expected.json")
        shutil.copyfile(Path(staging) / "trained_models" / expected, TEST_DATA / expected)
        log(f"[{doc}] copied into the repository")
    return ok
