#!/usr/bin/env bash
# The translations' template and catalogues. With no argument, extracts
# every text marked with tr("…"), trn("…", "…", n), trc("context", "…") or
# said("…") from src/ into
# po/trelkin.pot. With --check (the test command runs it), fails when that
# template is out of date or when msgfmt --check finds a fault in a
# po/*.po file (a plural form missing, a "%d" lost, a broken header).
set -euo pipefail
cd "$(dirname "$0")/.."
template=po/trelkin.pot

# Only our two markers, not xgettext's C defaults (gettext, _, N_ ...).
# Locations name the file but no line, so moving code leaves the template
# as it is. A comment starting "TRANSLATORS:" just above a text goes to
# the translator.
extract() {  # output file
  find src -name '*.cpp' -o -name '*.hpp' | LC_ALL=C sort |
    xgettext --files-from=- --output="$1" --language=C++ --from-code=UTF-8 \
      --keyword= --keyword=tr --keyword=trn:1,2 --keyword=trc:1c,2 --keyword=said:1 --add-comments=TRANSLATORS: \
      --add-location=file --force-po --package-name=trelkin
}

# The template without its creation time, which changes on every extraction.
texts() { grep -v '^"POT-Creation-Date: ' "$1"; }

fresh=$(mktemp)
trap 'rm -f "$fresh"' EXIT
extract "$fresh"
if [ "${1:-}" != --check ]; then
  # An unchanged template keeps its file, creation time included.
  cmp -s <(texts "$template" 2>/dev/null) <(texts "$fresh") || cp "$fresh" "$template"
  echo "$template: $(($(grep -c '^msgid "' "$template") - 1)) texts"
  exit 0
fi

if ! diff -u <(texts "$template") <(texts "$fresh"); then
  echo "$template is out of date: run scripts/po.sh and commit it" >&2
  exit 1
fi
shopt -s nullglob
for po in po/*.po; do
  msgfmt --check --output-file=/dev/null "$po"
done
echo "translations: ok"
