#!/usr/bin/python3
"""Plots of the reference model for docs/reference-model.md.

    /usr/bin/python3 tools/refmodel/make_plots.py --probe <build>/tools/refmodel/refmodel_probe

Writes into docs/:
  refmodel-curves.png     the Standard mode's curve families as embedded (resources/static_curves_*.json)
  refmodel-thd.png        THD against level at 50 Hz, 1 kHz and 5 kHz for every stage
  refmodel-bh-loops.png   B-H loops of both transformer cores at two levels
"""
import argparse
import concurrent.futures
import io
import json
import pathlib
import subprocess

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

REPO = pathlib.Path(__file__).resolve().parents[2]
DOCS = REPO / "docs"
STAGES = [("tube", "Tube", "static_curves_tube_R.json"),
          ("transA", "Transformer A", "static_curves_trans_A.json"),
          ("transB", "Transformer B", "static_curves_trans_B.json")]


def plot_curves():
    fig, axes = plt.subplots(1, 3, figsize=(15, 5))
    for ax, (_, title, doc) in zip(axes, STAGES):
        d = json.loads((REPO / "resources" / doc).read_text())
        n = d["table_size"]
        x = np.linspace(-1.0, 1.0, n)
        cmap = plt.get_cmap("viridis")
        curves = d["curves"]
        for i, c in enumerate(curves):
            ax.plot(x, c["curve"], color=cmap(i / max(1, len(curves) - 1)), label=f'{c["gain_db"]:+.0f} dB')
        ax.plot(x, x, color="0.6", lw=0.8, ls=":")
        ax.set_title(f"{title}: curves as embedded")
        ax.set_xlabel("input (full scale = 1)")
        ax.set_ylabel("output")
        ax.set_ylim(-1.2, 1.2)
        ax.grid(alpha=0.3)
        ax.legend(fontsize=7, ncol=2, loc="lower right")
    fig.tight_layout()
    fig.savefig(DOCS / "refmodel-curves.png", dpi=110)
    plt.close(fig)


def harmonics(probe, stage, cond, hz, level):
    out = subprocess.run([probe, "harmonics", stage, str(cond), str(hz), str(level)],
                         check=True, capture_output=True, text=True).stdout
    header, values = out.strip().splitlines()
    return dict(zip(header.split(","), map(float, values.split(","))))


def plot_thd(probe):
    levels = np.arange(-40.0, 12.1, 2.0)
    freqs = [(50, "tab:red"), (1000, "tab:green"), (5000, "tab:blue")]
    conds = [(0.5, "-", "0 dB"), (1.0, "--", "max")]
    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        for stage, _, _ in STAGES:
            for hz, _ in freqs:
                for cond, _, _ in conds:
                    for level in levels:
                        jobs[(stage, hz, cond, level)] = pool.submit(harmonics, probe, stage, cond, hz, level)
    fig, axes = plt.subplots(1, 3, figsize=(15, 5), sharey=True)
    for ax, (stage, title, _) in zip(axes, STAGES):
        for hz, colour in freqs:
            for cond, style, label in conds:
                thd = [max(jobs[(stage, hz, cond, lv)].result()["thd"], 1e-7) for lv in levels]
                ax.semilogy(levels, np.array(thd) * 100.0, color=colour, ls=style,
                            label=f"{hz} Hz, drive/tolerance {label}")
        ax.set_title(f"{title}: THD against level")
        ax.set_xlabel("input level (dBFS)")
        ax.grid(alpha=0.3, which="both")
        ax.set_ylim(1e-4, 100)
    axes[0].set_ylabel("THD, harmonics 2-9 (%)")
    axes[0].legend(fontsize=7)
    fig.tight_layout()
    fig.savefig(DOCS / "refmodel-thd.png", dpi=110)
    plt.close(fig)


def plot_loops(probe):
    # One panel per core and level: the loops differ in size by two orders
    # of magnitude of field, so each gets its own scale.
    levels = [(-12.0, "tab:blue"), (0.0, "tab:red")]
    fig, axes = plt.subplots(2, 2, figsize=(11, 9))
    for row, (stage, title) in enumerate([("transA", "Core A"), ("transB", "Core B")]):
        for col, (level, colour) in enumerate(levels):
            out = subprocess.run([probe, "loop", stage, "0.5", "50", str(level)],
                                 check=True, capture_output=True, text=True).stdout
            data = np.genfromtxt(io.StringIO(out), delimiter=",", names=True)
            ax = axes[row][col]
            ax.plot(data["field"], data["flux"], color=colour)
            ax.set_title(f"{title}: 50 Hz at {level:+.0f} dBFS, 0 dB tolerance")
            ax.set_xlabel("field H / a")
            ax.set_ylabel("flux density B / (mu0 Ms)")
            ax.grid(alpha=0.3)
    fig.tight_layout()
    fig.savefig(DOCS / "refmodel-bh-loops.png", dpi=110)
    plt.close(fig)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--probe", required=True, help="path of the built refmodel_probe")
    args = parser.parse_args()
    DOCS.mkdir(exist_ok=True)
    plot_curves()
    plot_thd(args.probe)
    plot_loops(args.probe)


if __name__ == "__main__":
    main()
