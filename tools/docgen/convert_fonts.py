#!/usr/bin/python3
"""Puts the editor's fonts and their licences into resources/.

Play Regular and Bold are copied from Debian's fonts-play. IBM Plex Sans JP
Regular and Bold come as WOFF in the npm package @ibm/plex-sans-jp (1.1.0):
install it into a scratch folder outside the repository, e.g.

    mkdir -p /tmp/plex && cd /tmp/plex && npm install @ibm/plex-sans-jp@1.1.0

and pass that folder with --npm-dir. The WOFF files are converted to plain
TrueType with fontTools (no timestamp update, so the result is reproducible).

    /usr/bin/python3 tools/docgen/convert_fonts.py --npm-dir /tmp/plex
    /usr/bin/python3 tools/docgen/convert_fonts.py --npm-dir /tmp/plex --check

--check compares the committed files with what would be written and exits 1
on any difference; without --npm-dir it checks the Play files only.
"""
import argparse
import io
import pathlib
import sys

from fontTools.ttLib import TTFont

REPO = pathlib.Path(__file__).resolve().parents[2]
PLAY_DIR = pathlib.Path("/usr/share/fonts/truetype/play")
PLAY_LICENCE = pathlib.Path("/usr/share/doc/fonts-play/copyright")
PLEX_PACKAGE = pathlib.Path("node_modules/@ibm/plex-sans-jp")
PLEX_WOFF = PLEX_PACKAGE / "fonts/complete/woff/hinted"


def play_files():
    out = {}
    for style in ("Regular", "Bold"):
        out[f"Play-{style}.ttf"] = (PLAY_DIR / f"Play-{style}.ttf").read_bytes()
    # Debian's copyright file carries the font's SIL Open Font License text.
    out["Play-LICENSE.txt"] = PLAY_LICENCE.read_bytes()
    return out


def woff_to_ttf(path):
    font = TTFont(str(path), recalcTimestamp=False)
    font.flavor = None
    buffer = io.BytesIO()
    font.save(buffer, reorderTables=True)
    return buffer.getvalue()


def plex_files(npm_dir):
    out = {}
    for style in ("Regular", "Bold"):
        out[f"IBMPlexSansJP-{style}.ttf"] = woff_to_ttf(npm_dir / PLEX_WOFF / f"IBMPlexSansJP-{style}.woff")
    out["IBMPlexSansJP-LICENSE.txt"] = (npm_dir / PLEX_PACKAGE / "LICENSE.txt").read_bytes()
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--npm-dir", type=pathlib.Path, help="folder where @ibm/plex-sans-jp was npm-installed")
    parser.add_argument("--resources", type=pathlib.Path, default=REPO / "resources")
    parser.add_argument("--check", action="store_true")
    args = parser.parse_args()

    files = play_files()
    if args.npm_dir is not None:
        if not (args.npm_dir / PLEX_WOFF).is_dir():
            print(f"convert_fonts: no {PLEX_WOFF} under {args.npm_dir}", file=sys.stderr)
            return 2
        files.update(plex_files(args.npm_dir))
    elif not args.check:
        print("convert_fonts: --npm-dir is required to write the IBM Plex Sans JP files", file=sys.stderr)
        return 2

    failures = 0
    for name, data in files.items():
        target = args.resources / name
        if args.check:
            if not target.exists():
                print(f"missing: {target}", file=sys.stderr)
                failures += 1
            elif target.read_bytes() != data:
                print(f"differs: {target}", file=sys.stderr)
                failures += 1
            else:
                print(f"up to date: {target}")
        else:
            target.write_bytes(data)
            print(f"wrote {target} ({len(data)} bytes)")
    if args.check and args.npm_dir is None:
        print("IBM Plex Sans JP not checked (no --npm-dir)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
