#!/usr/bin/env python3
"""Fails when a window text has no translation.

The window texts are written in Chinese through tr() and translated in
translations/kestrova_<code>.ts. This runs lupdate over src/ into a copy of
each .ts file, so texts added to the code since the file was last updated
show up too, and lists every text that is new, unfinished or empty, with the
place in the code. The files in the repository are not changed.

To add the missing translations: bash scripts/update-translations.sh, then
translate the new entries in Qt Linguist (linguist translations/kestrova_en.ts)
or in the .ts file itself, and commit it.

Usage: check-translations.py [--lupdate PATH]
"""

import argparse
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


# Window code: every Chinese text there is for the user to read and must go
# through tr() (or QT_TRANSLATE_NOOP where Qt is not at hand).
WINDOW_CODE = ("src/shell", "src/update", "src/bridge", "src/widgets")
CHINESE_LITERAL = re.compile(r'"[^"\n]*[\u3000-\u303f\u4e00-\u9fff\uff00-\uffef][^"\n]*"')
# What a translated literal follows: tr( or translate("context", or
# QT_TRANSLATE_NOOP("context",.
TRANSLATED = re.compile(r'(\btr|\btranslate|QT_TRANSLATE_NOOP)\(\s*("[^"]*"\s*,\s*)?$')
# Chinese texts in window code that are not for translation.
NOT_TRANSLATED = {
    '"宋体"': "a font's name",
    '"厦门"': "the default city, a name from the data",
    '"Qivendo：%1"': "a maker's mark outside the window's visible area",
}


def untranslated_literals():
    """Chinese string literals in window code outside tr() and its kin."""
    found = []
    for folder in WINDOW_CODE:
        for path in sorted(glob.glob(os.path.join(ROOT, folder, "*.[ch]*"))):
            with open(path, encoding="utf-8") as source:
                for number, line in enumerate(source, 1):
                    code = line.split("//", 1)[0] if not line.lstrip().startswith("//") else ""
                    for match in CHINESE_LITERAL.finditer(code):
                        before = code[:match.start()]
                        if TRANSLATED.search(before):
                            continue
                        if match.group(0) in NOT_TRANSLATED:
                            continue
                        found.append("%s:%d: %s" % (os.path.relpath(path, ROOT), number, match.group(0)))
    return found


def missing_in(ts_file, lupdate, folder):
    copy = os.path.join(folder, os.path.basename(ts_file))
    shutil.copyfile(ts_file, copy)
    run = subprocess.run([lupdate, "-silent", "-no-obsolete", "-locations", "absolute",
                          os.path.join(ROOT, "src"), "-ts", copy],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("check-translations: lupdate failed:\n" + run.stderr)
    missing = []
    for context in ET.parse(copy).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            kind = translation.get("type") if translation is not None else "missing"
            text = "".join(translation.itertext()) if translation is not None else ""
            if kind in ("unfinished", "missing") or not text.strip():
                where = message.find("location")
                place = "?"
                if where is not None:
                    place = "%s:%s" % (os.path.relpath(os.path.join(folder, where.get("filename")), ROOT),
                                       where.get("line"))
                missing.append("%s: %s: %r" % (place, name, message.findtext("source")))
    return missing


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--lupdate", default="/usr/lib/qt6/bin/lupdate")
    lupdate = ap.parse_args().lupdate
    if not shutil.which(lupdate):
        sys.exit("check-translations: lupdate not found at %s; install qt6-l10n-tools" % lupdate)
    files = sorted(glob.glob(os.path.join(ROOT, "translations", "kestrova_*.ts")))
    if not files:
        sys.exit("check-translations: no translations/kestrova_*.ts")
    failed = False
    bare = untranslated_literals()
    if bare:
        failed = True
        print("window texts outside tr(), so no translation can reach them:")
        for line in bare:
            print("  " + line)
    with tempfile.TemporaryDirectory() as folder:
        for ts_file in files:
            missing = missing_in(ts_file, lupdate, folder)
            name = os.path.relpath(ts_file, ROOT)
            if missing:
                failed = True
                print("%s: %d window text(s) without a translation:" % (name, len(missing)))
                for line in missing:
                    print("  " + line)
            else:
                print("%s: every window text is translated" % name)
    if failed:
        print("Add them: bash scripts/update-translations.sh, translate the new entries "
              "(Qt Linguist or the .ts file), commit the .ts file.")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
