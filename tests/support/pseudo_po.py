#!/usr/bin/env python3
"""A pseudo-language catalogue made from the template: every text accented,
two fifths longer, in brackets, with a right-to-left mark inside, so the
layout checks see texts longer than any shipped language's, and a text cut
short or drawn from the English shows at once. Fields ({title}), "%d" and
line breaks stay as they are.

    pseudo_po.py po/trelkin.pot out.po
"""
import re
import sys

ACCENTED = str.maketrans("aceinouyAEIOUCNY", "áçéîñöüýÅÉÎÖÜÇÑÝ")
KEPT = re.compile(r"(\{[a-z_]+\}|%d|\\n|\\\"|\\\\)")


def pseudo(text):
    if not text:
        return text
    parts = KEPT.split(text)
    out = "".join(p if KEPT.fullmatch(p) else p.translate(ACCENTED) for p in parts)
    visible = sum(len(p) for p in parts if not KEPT.fullmatch(p))
    return "[\u200f" + out + " " + "·" * max(1, round(0.4 * visible) - 3) + "]"


def entries(lines):
    """(comments, msgctxt, msgid, msgid_plural) for each entry of a .pot."""
    entry, key = {}, None
    for line in lines + [""]:
        line = line.rstrip("\n")
        m = re.match(r'^(msgctxt|msgid|msgid_plural|msgstr(?:\[\d+\])?) "(.*)"$', line)
        if m:
            key = m.group(1)
            entry[key] = m.group(2)
        elif line.startswith('"') and key:
            entry[key] += line[1:-1]
        elif not line.strip():
            if "msgid" in entry:
                yield entry
            entry, key = {}, None


def main(template, output):
    with open(template, encoding="utf-8") as f:
        lines = f.readlines()
    out = ['msgid ""', 'msgstr ""', '"Project-Id-Version: trelkin\\n"', '"PO-Revision-Date: 2026-12-18 00:00+0000\\n"',
           '"Last-Translator: none\\n"', '"Language-Team: none\\n"', '"MIME-Version: 1.0\\n"',
           '"Content-Transfer-Encoding: 8bit\\n"', '"Content-Type: text/plain; charset=UTF-8\\n"',
           '"Language: xx\\n"', '"Plural-Forms: nplurals=2; plural=(n != 1);\\n"', ""]
    for e in entries(lines):
        if not e["msgid"]:
            continue
        if "msgctxt" in e:
            out.append(f'msgctxt "{e["msgctxt"]}"')
            # A context's text is a setting (the decimal separator), not words.
            out += [f'msgid "{e["msgid"]}"', f'msgstr "{e["msgid"]}"', ""]
            continue
        out.append(f'msgid "{e["msgid"]}"')
        if "msgid_plural" in e:
            out.append(f'msgid_plural "{e["msgid_plural"]}"')
            out.append(f'msgstr[0] "{pseudo(e["msgid"])}"')
            out.append(f'msgstr[1] "{pseudo(e["msgid_plural"])}"')
        else:
            out.append(f'msgstr "{pseudo(e["msgid"])}"')
        out.append("")
    with open(output, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main(*sys.argv[1:])
