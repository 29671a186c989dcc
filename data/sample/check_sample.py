#!/usr/bin/env python3
"""Loads the sample city database SQL into memory and checks that it hangs
together the way the program expects.  Prints a short summary and exits 0
when it does; prints every fault found and exits 1 when it does not.

Usage: check_sample.py [SQL]   (default: Kestrova.sql beside this file)
"""

import os
import re
import sqlite3
import sys

SCHEMA = {
    "province": [("pid", "integer"), ("name", "text")],
    "city": [("cid", "integer"), ("pid", "integer"), ("name", "text")],
    "area": [("aid", "integer"), ("pid", "integer"), ("cid", "integer"), ("name", "text")],
    "bus": [("bid", "integer"), ("cid", "integer"), ("aid", "integer"), ("name", "text"),
            ("line1", "text"), ("line2", "text"), ("other", "text")],
    "station": [("sid", "integer"), ("cid", "integer"), ("name", "text"),
                ("buses", "text"), ("areas", "text")],
}

MAIN_CITY = (420, "厦门")
MIN_AREAS, MIN_LINES, MIN_STOPS, MIN_LETTERS = 6, 36, 160, 20
ADVERT = ",查*公*交*上*8*6*8*4*公*交*网"
LINE_LIST = re.compile(r"(?:[0-9]+\|)*")


class Faults:
    def __init__(self):
        self.items = []

    def check(self, ok, message):
        if not ok:
            self.items.append(message)
        return ok


def parse_line_list(text):
    """"102|103|" -> [102, 103]; None when the text is not a line-list."""
    if not isinstance(text, str) or not LINE_LIST.fullmatch(text):
        return None
    return [int(piece) for piece in text.split("|")[:-1]]


def load(path, faults):
    with open(path, "rb") as f:
        raw = f.read()
    faults.check(not raw.startswith(b"\xef\xbb\xbf"), "file starts with a byte order mark")
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as error:
        faults.check(False, "file is not UTF-8: %s" % error)
        return None
    db = sqlite3.connect(":memory:")
    try:
        db.executescript(text)
    except sqlite3.Error as error:
        faults.check(False, "SQL does not run: %s" % error)
        return None
    return db


def check_schema(db, faults):
    tables = sorted(r[0] for r in db.execute("select name from sqlite_master where type='table'"))
    if not faults.check(tables == sorted(SCHEMA), "tables are %s, want %s" % (tables, sorted(SCHEMA))):
        return False
    for table, columns in SCHEMA.items():
        got = [(r[1], r[2].lower()) for r in db.execute("pragma table_info(%s)" % table)]
        faults.check(got == columns, "%s columns are %s, want %s" % (table, got, columns))
    return True


def unique(db, faults, table, column):
    dups = db.execute("select %s from %s group by %s having count(*) > 1" % (column, table, column)).fetchall()
    faults.check(not dups, "%s.%s repeats: %s" % (table, column, [r[0] for r in dups]))


def check_database(db, faults):
    for table, column in (("province", "pid"), ("city", "cid"), ("area", "aid"),
                          ("bus", "bid"), ("station", "sid")):
        unique(db, faults, table, column)

    provinces = {pid for (pid,) in db.execute("select pid from province")}
    city_pid = {}
    for cid, pid, name in db.execute("select cid, pid, name from city"):
        city_pid[cid] = pid
        faults.check(pid in provinces, "city %s: no province %s" % (name, pid))
    area_cid = {}
    for aid, pid, cid, name in db.execute("select aid, pid, cid, name from area"):
        area_cid[aid] = cid
        faults.check(cid in city_pid, "area %s: no city %s" % (name, cid))
        faults.check(city_pid.get(cid) == pid, "area %s: pid %s is not its city's province" % (name, pid))

    stations = {}
    for sid, cid, name, buses, letter in db.execute("select sid, cid, name, buses, areas from station"):
        stations[sid] = {"cid": cid, "name": name, "letter": letter,
                         "buses": parse_line_list(buses), "served": set()}
        faults.check(cid in city_pid, "stop %s: no city %s" % (name, cid))
        faults.check(stations[sid]["buses"] is not None,
                     "stop %s: buses %r is not a line-list" % (name, buses))
        faults.check(isinstance(letter, str) and re.fullmatch("[A-Z]", letter) is not None,
                     "stop %s: index letter %r is not one capital A-Z" % (name, letter))

    lines = {}
    for bid, cid, aid, name, line1, line2, other in db.execute("select * from bus"):
        go, back = parse_line_list(line1), parse_line_list(line2)
        lines[bid] = {"cid": cid, "name": name, "go": go or [], "back": back or [], "other": other}
        faults.check(area_cid.get(aid) == cid, "line %s: area %s is not one of city %s" % (name, aid, cid))
        for label, text, parsed in (("line1", line1, go), ("line2", line2, back)):
            if not faults.check(parsed is not None, "line %s: %s %r is not a line-list" % (name, label, text)):
                continue
            for sid in parsed:
                if faults.check(sid in stations and stations[sid]["cid"] == cid,
                                "line %s: %s stop %s is not a stop of city %s" % (name, label, sid, cid)):
                    stations[sid]["served"].add(bid)

    for sid, st in stations.items():
        want = sorted(st["served"])
        faults.check(st["buses"] == want, "stop %s (%s): buses %s, want %s"
                     % (st["name"], sid, st["buses"], want))

    for table, what in (("station", "stop"), ("bus", "line")):
        for cid, name in db.execute("select cid, name from %s group by cid, name having count(*) > 1" % table):
            faults.check(False, "city %s has two %ss named %s" % (cid, what, name))

    # The letter comes from the name's first character, so the same
    # character must always give the same letter.
    first = {}
    for sid, st in sorted(stations.items()):
        ch = st["name"][:1]
        if ch in first and first[ch][0] != st["letter"]:
            faults.check(False, "stop %s (%s) is %s but stop %s (%s) is %s"
                         % (first[ch][1], first[ch][2], first[ch][0], st["name"], sid, st["letter"]))
        first.setdefault(ch, (st["letter"], st["name"], sid))

    remarks = [line["other"] or "" for line in lines.values()]
    for needle in ("&lt;", "&gt;", ADVERT):
        faults.check(any(needle in r for r in remarks), "no line remark holds %s" % needle)
    return stations, lines


def plan_pairs(stations, lines, cid):
    """One example stop pair each: a direct line, only a one-change plan, and
    no plan at all.  A change works the way the program searches for one:
    the change stop is on the outbound run of a line at the departure stop
    and on the return run of a line at the destination."""
    served = sorted(sid for sid, st in stations.items() if st["cid"] == cid and st["buses"])
    # A listed line that does not exist is reported elsewhere; here it serves nothing.
    buses = {sid: {b for b in stations[sid]["buses"] if b in lines} for sid in served}
    go = {bid: set(line["go"]) for bid, line in lines.items()}
    back_at = {sid: set().union(*(lines[b]["back"] for b in buses[sid])) for sid in served}
    found = {}
    for d in served:
        for e in served:
            if d == e:
                continue
            if buses[d] & buses[e]:
                kind = "direct"
            elif any(go[b] & back_at[e] for b in buses[d]):
                kind = "one change"
            else:
                kind = "none"
            found.setdefault(kind, (d, e))
        if len(found) == 3:
            break
    return found


def check_main_city(db, faults, stations, lines):
    cid, name = MAIN_CITY
    row = db.execute("select name from city where cid=?", (cid,)).fetchone()
    if not faults.check(row is not None and row[0] == name, "no city %s %s" % (cid, name)):
        return None
    areas = db.execute("select count(*) from area where cid=?", (cid,)).fetchone()[0]
    faults.check(areas >= MIN_AREAS, "%s has %d areas, want at least %d" % (name, areas, MIN_AREAS))
    own_lines = [line for line in lines.values() if line["cid"] == cid]
    faults.check(len(own_lines) >= MIN_LINES, "%s has %d lines, want at least %d" % (name, len(own_lines), MIN_LINES))
    for line in own_lines:
        faults.check(line["go"] and line["back"], "%s line %s lacks a direction" % (name, line["name"]))
    own_stops = [st for st in stations.values() if st["cid"] == cid]
    faults.check(len(own_stops) >= MIN_STOPS, "%s has %d stops, want at least %d" % (name, len(own_stops), MIN_STOPS))
    letters = sorted({st["letter"] for st in own_stops})
    faults.check(len(letters) >= MIN_LETTERS,
                 "%s stops use %d index letters, want at least %d" % (name, len(letters), MIN_LETTERS))
    pairs = plan_pairs(stations, lines, cid)
    for kind in ("direct", "one change", "none"):
        faults.check(kind in pairs, "%s has no stop pair with %s" % (name, "no plan" if kind == "none" else kind))
    return letters, pairs


def summary(db, stations, lines, letters, pairs):
    out = []
    for cid, name in db.execute("select cid, name from city order by cid"):
        areas = db.execute("select count(*) from area where cid=?", (cid,)).fetchone()[0]
        n_lines = sum(1 for line in lines.values() if line["cid"] == cid)
        n_stops = sum(1 for st in stations.values() if st["cid"] == cid)
        out.append("  %s (%d): %d areas, %d lines, %d stops" % (name, cid, areas, n_lines, n_stops))
    out.append("  %s index letters (%d): %s" % (MAIN_CITY[1], len(letters), " ".join(letters)))
    for kind, (d, e) in pairs.items():
        out.append("  %-11s %s -> %s" % (kind + ":", stations[d]["name"], stations[e]["name"]))
    return "\n".join(out)


def main(argv):
    path = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "Kestrova.sql")
    faults = Faults()
    db = load(path, faults)
    result = None
    if db is not None and check_schema(db, faults):
        stations, lines = check_database(db, faults)
        result = check_main_city(db, faults, stations, lines)
    if faults.items:
        print("%s: %d fault(s)" % (path, len(faults.items)), file=sys.stderr)
        for message in faults.items:
            print("  " + message, file=sys.stderr)
        return 1
    print("%s: ok" % path)
    print(summary(db, stations, lines, *result))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
