"""Rendering of the training, validation and test sets through the reference
model's command-line renderer, and loading them for training.

Layout under DATA_ROOT/<renderer tag>/:
  inputs/<split>_x.npy, <split>_c.npy      input clips and their conditioning
  clips/<split>/<stage>/<index>.f32         one rendered clip (resumable)
  <split>_<stage>_y.npy                     the assembled targets
The inputs depend only on the seeds, so a second renderer reuses them.
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import numpy as np

import material
from common import DATA_ROOT, DEFAULT_MODEL_CONDITION, STAGES

SPLITS = {
    # split: (seed, clip count, seconds per clip[, event levels in dBFS])
    "train": (1, 320, 1.0),
    "val": (2, 30, 1.0),
    # Quiet programme: a clip's error is measured against its own energy, so
    # in the clips above the quiet events hardly count, and only 5 of the 320
    # peak below -24 dBFS; the fidelity table reads whole programmes at
    # -30 dBFS. These clips are loaded with their split (StageData).
    "train_quiet": (3, 96, 1.0, (-42.0, -24.0)),
    "val_quiet": (4, 10, 1.0, (-42.0, -24.0)),
}
QUIET_SUFFIX = "_quiet"
TEST_CONDITIONS = (0.0, 0.25, 0.5, 0.75, 1.0)
TEST_LEVELS_DB = (-30.0, -18.0, -6.0)
PLOT_LEVEL_DB = -6.0
# The programmes read by cell (every test condition at every test level): the
# held-out test programme of the fidelity table, and a selection programme of
# the same kind from another seed. Training's validation loss (clips, weighted
# by the wet amount) and the table's worst cell have disagreed on which of a
# run's networks is better; candidates are chosen on the selection programme
# so that the test programme stays unseen.
#
# The fit programmes (their own seeds, the low sine at a drawn frequency) are
# what the head refit by cells (head_refit.cell_fit) minimises the worst cell
# of; neither of the other two is ever fitted.
FIT_PROGRAMMES = tuple(f"fit{k}" for k in range(24))
PROGRAMMES = {"test": 9001, "select": 9002, **{name: 9100 + k for k, name in enumerate(FIT_PROGRAMMES)}}
PLOT_CONDITION = 1.0

HERE = Path(__file__).resolve().parent
STANDIN = HERE / "standin_render.py"


def renderer_command(renderer):
    if renderer == "standin":
        return [sys.executable, str(STANDIN)]
    return [str(renderer)]


def data_dir(tag):
    return DATA_ROOT / tag


def render_one(renderer, stage, cond, x):
    with tempfile.TemporaryDirectory(prefix="tsv-render-") as tmp:
        fin, fout = Path(tmp) / "in.f32", Path(tmp) / "out.f32"
        x.astype("<f4").tofile(fin)
        cmd = renderer_command(renderer) + ["--stage", stage, "--cond", repr(float(cond)),
                                            "--in", str(fin), "--out", str(fout)]
        r = subprocess.run(cmd, capture_output=True, text=True)
        if r.returncode != 0:
            raise RuntimeError(f"renderer failed ({' '.join(cmd)}): {r.stderr.strip()}")
        y = np.fromfile(fout, dtype="<f4")
    if y.shape != x.shape or not np.all(np.isfinite(y)):
        raise RuntimeError(f"renderer gave {y.shape} samples (expected {x.shape}) or non-finite values")
    return y


def make_inputs(tag):
    d = data_dir(tag) / "inputs"
    d.mkdir(parents=True, exist_ok=True)
    for split, (seed, count, secs, *levels) in SPLITS.items():
        fx, fc = d / f"{split}_x.npy", d / f"{split}_c.npy"
        if fx.exists() and fc.exists():
            continue
        rng = np.random.default_rng(seed)
        conds = material.make_conditions(rng, count)
        clips = np.stack([material.make_clip(rng, secs, *levels) for _ in range(count)])
        np.save(fc, conds)
        np.save(fx, clips)
    # programmes: every condition at every level; plot signals at high drive
    for name, seed in PROGRAMMES.items():
        ft = d / f"{name}.npz"
        if ft.exists():
            continue
        prog = material.test_program(seed, None if name in FIT_PROGRAMMES else 60.0)
        rows, conds, levels = [], [], []
        for c in TEST_CONDITIONS:
            for lv in TEST_LEVELS_DB:
                rows.append(prog * material.db_to_gain(lv))
                conds.append(c)
                levels.append(lv)
        ps = material.plot_signals()
        np.savez(ft, x=np.stack(rows), c=np.asarray(conds, np.float32), level=np.asarray(levels, np.float32),
                 drum=ps["drum"] * material.db_to_gain(PLOT_LEVEL_DB),
                 sine40=ps["sine40"] * material.db_to_gain(PLOT_LEVEL_DB))


def _jobs(tag):
    d = data_dir(tag)
    jobs = []
    for split in SPLITS:
        c = np.load(d / "inputs" / f"{split}_c.npy")
        for stage in STAGES:
            for i in range(len(c)):
                jobs.append((split, stage, i, float(c[i])))
        # the one-input fallback: tube at a fixed drive, a third of the clips
        for i in range(0, len(c), 3):
            jobs.append((split, "default", i, DEFAULT_MODEL_CONDITION))
    for name in PROGRAMMES:
        t = np.load(d / "inputs" / f"{name}.npz")
        for stage in STAGES:
            for i in range(len(t["c"])):
                jobs.append((name, stage, i, float(t["c"][i])))
            jobs.append((name, stage, "drum", PLOT_CONDITION))
            jobs.append((name, stage, "sine40", PLOT_CONDITION))
    return jobs


def render_all(tag, renderer, workers):
    make_inputs(tag)
    d = data_dir(tag)
    manifest = d / "renderer.json"
    ident = {"renderer": str(renderer)}
    if renderer != "standin":
        ident["sha1"] = hashlib.sha1(Path(renderer).read_bytes()).hexdigest()
    if manifest.exists():
        old = json.loads(manifest.read_text())
        if old != ident:
            print(f"note: renderer changed since the last render ({old} -> {ident}); "
                  "existing clips are kept, use --force to re-render", flush=True)
    manifest.write_text(json.dumps(ident))
    inputs = {s: np.load(d / "inputs" / f"{s}_x.npy", mmap_mode="r") for s in SPLITS}
    programmes = {name: np.load(d / "inputs" / f"{name}.npz") for name in PROGRAMMES}

    def work(job):
        split, stage, i, cond = job
        out = d / "clips" / split / stage / f"{i}.f32"
        if out.exists():
            return 0
        out.parent.mkdir(parents=True, exist_ok=True)
        if split in programmes:
            t = programmes[split]
            x = t[i] if isinstance(i, str) else t["x"][i]
        else:
            x = np.asarray(inputs[split][i])
        rstage = "tube" if stage == "default" else stage
        y = render_one(renderer, rstage, cond, np.asarray(x, np.float32))
        tmp = out.with_suffix(".part")
        y.astype("<f4").tofile(tmp)
        os.replace(tmp, out)
        return 1

    jobs = _jobs(tag)
    done = 0
    with ThreadPoolExecutor(max_workers=workers) as ex:
        for k, n in enumerate(ex.map(work, jobs)):
            done += n
            if (k + 1) % 200 == 0:
                print(f"rendered {k + 1}/{len(jobs)}", flush=True)
    print(f"rendering complete: {done} new clips of {len(jobs)}", flush=True)
    assemble(tag)


def assemble(tag):
    d = data_dir(tag)
    for split in SPLITS:
        c = np.load(d / "inputs" / f"{split}_c.npy")
        stages = list(STAGES) + ["default"]
        for stage in stages:
            idx = range(len(c)) if stage != "default" else range(0, len(c), 3)
            ys = [np.fromfile(d / "clips" / split / stage / f"{i}.f32", dtype="<f4") for i in idx]
            np.save(d / f"{split}_{stage}_y.npy", np.stack(ys))
    for name in PROGRAMMES:
        t = np.load(d / "inputs" / f"{name}.npz")
        clips = d / "clips" / name
        for stage in STAGES:
            ys = [np.fromfile(clips / stage / f"{i}.f32", dtype="<f4") for i in range(len(t["c"]))]
            np.savez(d / f"{name}_{stage}_y.npz", y=np.stack(ys),
                     drum=np.fromfile(clips / stage / "drum.f32", dtype="<f4"),
                     sine40=np.fromfile(clips / stage / "sine40.f32", dtype="<f4"))


def load_split(tag, split, stage):
    """(x, c, y) arrays of one split for one stage ("default": the fallback's
    data, tube at a fixed drive)."""
    d = data_dir(tag)
    x = np.load(d / "inputs" / f"{split}_x.npy", mmap_mode="r")
    c = np.load(d / "inputs" / f"{split}_c.npy")
    y = np.load(d / f"{split}_{stage}_y.npy", mmap_mode="r")
    if stage == "default":
        x = x[0::3]
        c = np.full(len(x), DEFAULT_MODEL_CONDITION, np.float32)
    return np.asarray(x), c, np.asarray(y)


def has_split(tag, split, stage):
    return (data_dir(tag) / f"{split}_{stage}_y.npy").exists()


def load_test(tag, stage, programme="test"):
    """One programme (PROGRAMMES) of one stage, cell by cell, with its plot
    signals."""
    d = data_dir(tag)
    t = np.load(d / "inputs" / f"{programme}.npz")
    r = np.load(d / f"{programme}_{stage}_y.npz")
    return dict(x=t["x"], c=t["c"], level=t["level"], y=r["y"], drum_x=t["drum"], drum_y=r["drum"],
                sine_x=t["sine40"], sine_y=r["sine40"])
