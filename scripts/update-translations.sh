#!/usr/bin/env bash
# Brings every translations/kestrova_<code>.ts up to date with the window
# texts in src/: new texts are added as unfinished entries, texts gone from
# the code are dropped. Then translate the new entries in Qt Linguist
# (linguist translations/kestrova_en.ts) or in the file, and commit it.
# No source locations are kept, so the files change only with the texts.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
for ts in translations/kestrova_*.ts; do
  "$lupdate" -no-obsolete -locations none src -ts "$ts"
done
