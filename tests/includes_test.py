#!/usr/bin/env python3
"""The include check passes on this tree and catches a forbidden include in
a copy of it: an engine that reaches into ui/ or the shell."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
CHECK = ROOT / "scripts" / "check-includes.py"


def check(root):
    return subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)


def with_include(file, include):
    with tempfile.TemporaryDirectory() as tmp:
        copy = pathlib.Path(tmp)
        shutil.copy(ROOT / "ARCHITECTURE.md", copy)
        shutil.copytree(ROOT / "src", copy / "src")
        path = copy / "src" / file
        path.write_text(f'#include "{include}"\n' + path.read_text(encoding="utf-8"), encoding="utf-8")
        return check(copy)


def main():
    faults = []
    own = check(ROOT)
    if own.returncode != 0:
        faults.append("this tree fails the check:\n" + own.stdout)
    for file, include in [("run/room.cpp", "ui/kit.hpp"), ("net/http.cpp", "app/app.hpp"),
                          ("desktop/play.cpp", "run/report.hpp"), ("base/sys.cpp", "term/term.hpp")]:
        got = with_include(file, include)
        if got.returncode == 0 or f'may not include "{include}"' not in got.stdout:
            faults.append(f"{file} including {include} passed the check:\n{got.stdout}")
    allowed = with_include("desktop/play.cpp", "run/progress.hpp")
    if allowed.returncode != 0:
        faults.append("desktop/ including run/progress.hpp, which its row names, failed:\n" + allowed.stdout)
    print("\n".join(faults) or "include rules: ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
