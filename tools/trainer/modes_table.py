#!/usr/bin/env python3
"""The seven model modes through the built bundle, as a listener switches
them: runs the bundle test of their agreement (ModelModesCharacter, also
while it is off) and writes what it measured to
docs/network-fidelity-modes.md, which `evaluate` takes into
docs/network-fidelity.md.

  modes_table.py [--build DIR]
"""
import argparse
import os
import re
import subprocess
import tempfile
from collections import OrderedDict

from common import DOCS, REPO

LINE = re.compile(r"^(\w+) \| ([\w+-]+) \| (\S+) \| (\S+) \| (\S+)$")
LEVEL_TOLERANCE_DB = 0.5
HARMONIC_SPREAD_DB = 3.0


def measure(build):
    env = dict(os.environ, HOME=tempfile.mkdtemp(prefix="tsv-modes-"))
    env.pop("DISPLAY", None)
    cmd = [str(REPO / "tools" / "scripts" / "own-display.sh"), str(build / "e2e_tests"),
           "--gtest_also_run_disabled_tests", "--gtest_filter=*ModelModesCharacter*"]
    out = subprocess.run(cmd, capture_output=True, text=True, env=env).stdout
    cases = OrderedDict()
    for line in out.splitlines():
        m = LINE.match(line.strip())
        if m:
            cases.setdefault(m.group(1), []).append((m.group(2), *(float(v) for v in m.groups()[2:])))
    return cases


def markdown(cases):
    L = ["## Model modes through the bundle\n",
         "A 1 kHz sine through the built plug-in at 48 kHz (oversampling off), the tube alone at drive 30, 70 "
         "and 100 % or the transformer alone at tolerance 50 % in pattern A or B, read over the second half of "
         "a one-second render: the level against Standard (the curves of docs/reference-model.md) and H2 and H3 relative to the "
         f"fundamental (read no lower than -80 dB). The modes agree when every level is within "
         f"{LEVEL_TOLERANCE_DB} dB of Standard and H2 and H3 each spread over at most {HARMONIC_SPREAD_DB} dB. "
         "Written by `tools/trainer/modes_table.py` from the bundle test "
         "`ModelModesCharacter`.\n"]
    modes = [m for m, *_ in next(iter(cases.values()))] if cases else []
    L.append("| case | | " + " | ".join(modes) + " | agree |")
    L.append("|---|---|" + "---|" * len(modes) + "---|")
    for case, rows in cases.items():
        level_ok = all(abs(r[1]) <= LEVEL_TOLERANCE_DB for r in rows)
        spreads = [max(r[k] for r in rows) - min(r[k] for r in rows) for k in (2, 3)]
        ok = level_ok and all(s <= HARMONIC_SPREAD_DB for s in spreads)
        L.append(f"| {case} | level (dB) | " + " | ".join(f"{r[1]:+.2f}" for r in rows) + f" | {'yes' if level_ok else 'no'} |")
        L.append(f"| | H2 (dB) | " + " | ".join(f"{r[2]:.1f}" for r in rows) + f" | spread {spreads[0]:.1f} |")
        L.append(f"| | H3 (dB) | " + " | ".join(f"{r[3]:.1f}" for r in rows) + f" | spread {spreads[1]:.1f} |")
    met = sum(1 for rows in cases.values()
              if all(abs(r[1]) <= LEVEL_TOLERANCE_DB for r in rows)
              and all(max(r[k] for r in rows) - min(r[k] for r in rows) <= HARMONIC_SPREAD_DB for k in (2, 3)))
    L.append("")
    L.append(f"{met} of {len(cases)} cases agree.\n")
    return "\n".join(L)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=str(REPO / "build"))
    a = ap.parse_args()
    from pathlib import Path
    cases = measure(Path(a.build))
    if not cases:
        raise SystemExit("the bundle test printed no measurements")
    (DOCS / "network-fidelity-modes.md").write_text(markdown(cases))
    print(markdown(cases))


if __name__ == "__main__":
    main()
