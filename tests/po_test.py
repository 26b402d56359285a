#!/usr/bin/env python3
"""The translations' check passes on this tree, and in a copy of it fails
when a marked text is added without a new template, or when a catalogue
loses a "%d"; moving a marked text to another line needs no new template."""
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent

MARKED = '''
void marked(unsigned long n) {
  i18n::tr("Choose folder…");
  i18n::trn("1 game matches", "%d games match", n);
}
'''

CATALOGUE = r'''msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"
"Language: de\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\n"

#, c-format
msgid "1 game matches"
msgid_plural "%d games match"
msgstr[0] "1 Spiel passt"
msgstr[1] "{many}"
'''


def po(tree, *args):
    return subprocess.run(["bash", tree / "scripts" / "po.sh", *args], capture_output=True, text=True)


def main():
    faults = []
    own = po(ROOT, "--check")
    if own.returncode != 0:
        faults.append("this tree fails the check:\n" + own.stdout + own.stderr)
    with tempfile.TemporaryDirectory() as tmp:
        tree = pathlib.Path(tmp)
        for folder in ("src", "po"):
            shutil.copytree(ROOT / folder, tree / folder)
        (tree / "scripts").mkdir()
        shutil.copy(ROOT / "scripts" / "po.sh", tree / "scripts")
        source = tree / "src" / "base" / "i18n.cpp"
        source.write_text(source.read_text(encoding="utf-8") + MARKED, encoding="utf-8")

        stale = po(tree, "--check")
        if stale.returncode == 0 or "out of date" not in stale.stderr:
            faults.append("a new marked text passed the check:\n" + stale.stdout + stale.stderr)
        po(tree)
        template = (tree / "po" / "trelkin.pot").read_text(encoding="utf-8")
        for line in ('msgid "Choose folder…"', 'msgid "1 game matches"', 'msgid_plural "%d games match"'):
            if line not in template:
                faults.append(f"the template lacks {line}:\n{template}")

        source.write_text("\n\n" + source.read_text(encoding="utf-8"), encoding="utf-8")
        moved = po(tree, "--check")
        if moved.returncode != 0:
            faults.append("moving a marked text made the template out of date:\n" + moved.stdout + moved.stderr)

        catalogue = tree / "po" / "de.po"
        catalogue.write_text(CATALOGUE.format(many="%d Spiele passen"), encoding="utf-8")
        sound = po(tree, "--check")
        if sound.returncode != 0:
            faults.append("a sound catalogue failed the check:\n" + sound.stdout + sound.stderr)
        catalogue.write_text(CATALOGUE.format(many="Spiele passen"), encoding="utf-8")
        lost = po(tree, "--check")
        if lost.returncode == 0:
            faults.append("a catalogue that lost its %d passed the check:\n" + lost.stdout + lost.stderr)
    print("\n".join(faults) or "translations check: ok")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
