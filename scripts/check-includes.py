#!/usr/bin/env python3
"""Fails on any #include under src/ that the folder map in ARCHITECTURE.md
forbids. The map is the only source of the rules: each folder's row names,
in its last column, the folders (`run/`) or single headers
(`run/progress.hpp`) it may include, or says "anything". A folder may always
include its own files; the files at the top of src/ count as the folder
`src/`. An argument names another checkout to check (the tests' copy)."""
import pathlib
import re
import sys

ROOT = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
SRC = ROOT / "src"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def read_rules(architecture):
    """{folder: set of allowed folders/headers, or None for anything}."""
    rules = {}
    for line in architecture.read_text(encoding="utf-8").splitlines():
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if len(cells) != 3 or not cells[0].startswith("`"):
            continue
        folders = [t for t in re.findall(r"`([^`]+)`", cells[0]) if t.endswith("/")]
        allowed = None if cells[2].startswith("anything") else set(re.findall(r"`([^`]+)`", cells[2]))
        for folder in folders:
            rules[folder] = allowed
    return rules


def folder_of(path):
    parts = path.relative_to(SRC).parts
    return "src/" if len(parts) == 1 else parts[0] + "/"


def allowed(rules, folder, target):
    if "/" not in target or target.startswith(folder):
        return True
    permitted = rules[folder]
    return permitted is None or target in permitted or target.split("/")[0] + "/" in permitted


def main():
    rules = read_rules(ROOT / "ARCHITECTURE.md")
    faults = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".h", ".in") or not path.is_file():
            continue
        folder = folder_of(path)
        if folder not in rules:
            faults.append(f"{path.relative_to(ROOT)}: the folder {folder} has no row in ARCHITECTURE.md's folder map")
            continue
        text = path.read_text(encoding="utf-8")
        for match in INCLUDE.finditer(text):
            if not allowed(rules, folder, match.group(1)):
                line = text.count("\n", 0, match.start()) + 1
                faults.append(f"{path.relative_to(ROOT)}:{line}: {folder} may not include \"{match.group(1)}\"")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
