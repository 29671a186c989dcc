#!/usr/bin/env python3
"""Checks that the libraries' dependencies point one way.

Every header of the project is included by its path from src/
("transit/TBusDAL.h"), so the folder an include names is the library it
reaches. Each rule below names a folder and the folders its sources may
include; a second list names the folders that must not include Qt at all.
Prints each include that breaks a rule and exits with 1 when there is one.
"""

import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The folders each library may include, itself among them. The order is the
# layering: every folder reaches only folders listed before it.
MAY_INCLUDE = {
    "src/base": {"base"},
    "src/threads": {"threads"},
    "src/settings": {"base", "settings"},
    "src/transit": {"base", "transit"},
    "src/import": {"base", "import"},
    "src/pages": {"base", "transit", "pages"},
    "src/query": {"base", "threads", "settings", "transit", "pages", "query"},
    "src/widgets": {"widgets"},
    "src/update": {"base", "threads", "settings", "widgets", "update"},
    "src/bridge": {"base", "threads", "settings", "transit", "pages", "query", "bridge"},
}

# Folders that must not include the window library or the desktop program.
MUST_NOT_INCLUDE = {
    "tools": {"shell", "bridge", "widgets"},
    "fuzz": {"shell", "widgets"},
}

# Libraries without Qt: the tools, the tests and the fuzz targets use them.
NO_QT = ("src/base", "src/threads", "src/settings", "src/transit", "src/import", "src/pages", "src/query")

PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s*"([a-z_]+)/', re.MULTILINE)
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<(Q[A-Za-z]*|qt[a-z]*)[/>.]", re.MULTILINE)


def sources(folder):
    for base, _, files in os.walk(os.path.join(ROOT, folder)):
        for name in sorted(files):
            if name.endswith((".h", ".cpp", ".hpp", ".cc")):
                path = os.path.join(base, name)
                with open(path, encoding="utf-8") as f:
                    yield os.path.relpath(path, ROOT), f.read()


def main():
    faults = []
    for folder, allowed in MAY_INCLUDE.items():
        for path, text in sources(folder):
            for match in PROJECT_INCLUDE.finditer(text):
                if match.group(1) not in allowed:
                    faults.append(f"{path}: includes {match.group(1)}/, which {folder} must not reach")
    for folder, forbidden in MUST_NOT_INCLUDE.items():
        for path, text in sources(folder):
            for match in PROJECT_INCLUDE.finditer(text):
                if match.group(1) in forbidden:
                    faults.append(f"{path}: includes {match.group(1)}/, which {folder} must not reach")
    for folder in NO_QT:
        for path, text in sources(folder):
            for match in QT_INCLUDE.finditer(text):
                faults.append(f"{path}: includes <{match.group(1)}>, but {folder} is built without Qt")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
