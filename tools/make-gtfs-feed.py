#!/usr/bin/env python3
"""Writes a large synthetic GTFS feed for benchmarking kestrova-import.

The feed looks like a real city's: stops in pairs on both sides of a street
with the same name, some grouped under parent stations, names that repeat
kilometres apart, routes running both ways with short-turn variants, and
optional columns that real feeds carry. Every fourth route has a branch:
a third of its trips leave the main road four stops before its end for four
stops of their own; every eighth route (from the fourth) has a detour: one
trip in seven passes another stop halfway instead of the main one. The same
seed gives the same feed.

stop_times.txt can be written in the row orders real feeds come in:
grouped by trip (the default), each trip's rows in two blocks (the first
half of every trip, then the second halves), interleaved (the first row of
every trip, then the second rows, ...), sorted by stop, or sorted by time.
Every order holds the same rows.

    make-gtfs-feed.py --out DIR [--zip FILE] [--stop-times N] [--seed S]
                      [--order grouped|split|interleaved|by-stop|by-time]
                      [--size default|new-york]

--size new-york makes a feed of New York's size for the timetable: about
8 million stop times, 250,000 trips and 15,000 stops, in New York's time
zone, with services by weekday (weekdays, Saturdays, Sundays) whose holidays
calendar_dates.txt removes from the weekday service and adds to the Sunday
one, run times that change with the time of day, and 3 % of the trips
running past midnight (up to 28:xx).
"""

import argparse
import math
import os
import random
import zipfile

FIRST = ["North", "South", "East", "West", "Old", "New", "Upper", "Lower", "Market", "Church",
         "Mill", "Park", "River", "Station", "Harbour", "Castle", "Bridge", "Forest", "Lake", "Hill"]
SECOND = ["Road", "Street", "Lane", "Square", "Gate", "Green", "Cross", "End", "Way", "Court",
          "Avenue", "Place", "Terrace", "Row", "Yard", "Walk", "Close", "Rise", "Parade", "Circus"]


ORDERS = ["grouped", "split", "interleaved", "by-stop", "by-time"]


def ordered(rows, order):
    """rows: (trip number, stop_sequence, seconds, stop_id, text) in trip order."""
    if order == "split":
        counts = {}
        for trip, *_ in rows:
            counts[trip] = counts.get(trip, 0) + 1
        return sorted(rows, key=lambda r: (r[1] > (counts[r[0]] + 1) // 2, r[0], r[1]))
    if order == "interleaved":
        return sorted(rows, key=lambda r: (r[1], r[0]))
    if order == "by-stop":
        return sorted(rows, key=lambda r: (r[3], r[2], r[0]))
    if order == "by-time":
        return sorted(rows, key=lambda r: (r[2], r[0], r[1]))
    return rows


def write_table(folder, name, header, rows):
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="") as out:
        out.write(header + "\n")
        out.writelines(row + "\n" for row in rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, help="folder for the .txt tables")
    parser.add_argument("--zip", help="also pack the tables into this zip")
    parser.add_argument("--stop-times", type=int, default=10_000_000, help="rows of stop_times.txt (about)")
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--order", choices=ORDERS, default="grouped", help="row order of stop_times.txt")
    parser.add_argument("--size", choices=["default", "new-york"], default="default", help="the kind of feed")
    args = parser.parse_args()
    ny = args.size == "new-york"
    if ny:
        args.stop_times = 8_000_000
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)

    # Places: a name and a point; each place has two stops, one per side of
    # the street. Names repeat across the city.
    places_count = max(200, args.stop_times // 1000) if not ny else 6_800
    names = [f"{rng.choice(FIRST)} {rng.choice(SECOND)}" for _ in range(max(50, places_count // 3))]
    places = []
    for i in range(places_count):
        lat = 52.35 + rng.random() * 0.30
        lon = 13.20 + rng.random() * 0.45
        places.append((rng.choice(names) if rng.random() < 0.5 else f"{names[i % len(names)]} {i}", lat, lon))

    stops = []
    sides = []  # per place: (stop id of side A, stop id of side B)
    for i, (name, lat, lon) in enumerate(places):
        parent = ""
        if i % 10 == 0:
            parent = f"P{i}"
            stops.append(f"{parent},{name},{lat:.6f},{lon:.6f},1,")
        a, b = f"S{i}A", f"S{i}B"
        stops.append(f"{a},{name},{lat:.6f},{lon:.6f},0,{parent}")
        stops.append(f"{b},\"{name}\",{lat + 0.0003:.6f},{lon + 0.0002:.6f},0,{parent}")
        sides.append((a, b))
    write_table(args.out, "stops.txt", "stop_id,stop_name,stop_lat,stop_lon,location_type,parent_station", stops)

    write_table(args.out, "agency.txt", "agency_id,agency_name,agency_url,agency_timezone",
                ["BVX,Benchmark Transit,https://transit.example," + ("America/New_York" if ny else "Europe/Berlin")])
    if ny:
        write_table(args.out, "calendar.txt",
                    "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date",
                    ["WK,1,1,1,1,1,0,0,20260101,20261231", "SA,0,0,0,0,0,1,0,20260101,20261231",
                     "SU,0,0,0,0,0,0,1,20260101,20261231"])
        holidays = ["20260101", "20260119", "20260216", "20260525", "20260703", "20260907", "20261126", "20261225"]
        write_table(args.out, "calendar_dates.txt", "service_id,date,exception_type",
                    [f"WK,{d},2" for d in holidays] + [f"SU,{d},1" for d in holidays])
    else:
        write_table(args.out, "calendar.txt",
                    "service_id,monday,tuesday,wednesday,thursday,friday,saturday,sunday,start_date,end_date",
                    ["WK,1,1,1,1,1,0,0,20260101,20261231", "WE,0,0,0,0,0,1,1,20260101,20261231"])

    # Routes walk from place to nearby place.
    route_count = max(20, args.stop_times // 16_000)
    routes, patterns = [], []
    for r in range(route_count):
        length = rng.randint(20, 60) if not ny else rng.randint(18, 50)
        here = rng.randrange(places_count)
        walk = [here]
        while len(walk) < length:
            lat, lon = places[here][1], places[here][2]
            candidates = [rng.randrange(places_count) for _ in range(12)]
            here = min(candidates, key=lambda p: math.hypot(places[p][1] - lat, places[p][2] - lon) + (p in walk))
            walk.append(here)
        name = str(r + 1) if r % 5 else f"N{r + 1}"
        routes.append(f"R{r},BVX,{name},\"{places[walk[0]][0]} - {places[walk[-1]][0]}\",,3")
        patterns.append(walk)
    # Branches and detours: places of their own near the route.
    def nearby(here, taken):
        lat, lon = places[here][1], places[here][2]
        candidates = [p for p in (rng.randrange(places_count) for _ in range(12)) if p not in taken]
        return min(candidates, key=lambda p: math.hypot(places[p][1] - lat, places[p][2] - lon)) if candidates else None
    variants = {}  # route -> (walk of the branch trips, walk of the detour trips)
    for r, walk in enumerate(patterns):
        branch = detour = None
        if r % 4 == 1:
            branch, here = walk[:-4], walk[-5]
            while len(branch) < len(walk):
                here = nearby(here, set(walk) | set(branch))
                if here is None:
                    break
                branch.append(here)
        if r % 8 == 3:
            middle = len(walk) // 2
            other = nearby(walk[middle], set(walk))
            if other is not None:
                detour = walk[:middle] + [other] + walk[middle + 1:]
        variants[r] = (branch, detour)
    write_table(args.out, "routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_desc,route_type", routes)

    average = sum(len(p) for p in patterns) / len(patterns)
    trips_per_direction = max(1, round(args.stop_times / (route_count * 2 * average * 0.95)))
    if ny:
        trips_per_direction = 250_000 // (route_count * 2)
    trips = []
    held = []  # rows of a feed in another order than grouped
    with open(os.path.join(args.out, "stop_times.txt"), "w", encoding="utf-8", newline="") as out:
        out.write("trip_id,arrival_time,departure_time,stop_id,stop_sequence,pickup_type,drop_off_type,shape_dist_traveled\n")
        for r, main_walk in enumerate(patterns):
            branch, detour = variants[r]
            for direction in (0, 1):
                for t in range(trips_per_direction):
                    walk = branch if branch and t % 3 == 0 else detour if detour and t % 7 == 3 else main_walk
                    stops_of = [sides[p][direction] for p in (walk if direction == 0 else reversed(walk))]
                    trip_id = f"T{r}_{direction}_{t}"
                    service = ('WK' if t % 4 else 'WE') if not ny else ('WK' if t % 4 < 2 else 'SA' if t % 4 == 2 else 'SU')
                    trips.append(f"R{r},{service},{trip_id},{direction},{places[walk[-1 if direction == 0 else 0]][0]}")
                    run = stops_of if t % 5 else stops_of[:-5]  # short turns
                    start = 5 * 3600 + (t * 17 * 60) % (18 * 3600)
                    step = 90
                    if ny:
                        # Owl trips past midnight, and slower runs at the peaks.
                        if t % 100 < 3:
                            start = 23 * 3600 + (t * 7 * 60) % (4 * 3600)
                        hour = start // 3600
                        step = 90 + (30 if hour in (7, 8, 16, 17) else 15 if hour in (6, 9, 15, 18) else 0) - (20 if hour >= 22 else 0)
                    rows = []
                    for seq, stop in enumerate(run, 1):
                        s = start + seq * step
                        clock = f"{s // 3600:02d}:{s // 60 % 60:02d}:{s % 60:02d}"
                        text = f"{trip_id},{clock},{clock},{stop},{seq},0,0,{seq * 0.42:.2f}\n"
                        if args.order == "grouped":
                            rows.append(text)
                        else:
                            held.append((len(trips), seq, s, stop, text))
                    out.write("".join(rows))
        out.writelines(row[4] for row in ordered(held, args.order))
    write_table(args.out, "trips.txt", "route_id,service_id,trip_id,direction_id,trip_headsign", trips)

    if args.zip:
        with zipfile.ZipFile(args.zip, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as archive:
            for name in ("agency.txt", "calendar.txt", "calendar_dates.txt", "routes.txt", "trips.txt", "stops.txt",
                         "stop_times.txt"):
                if not os.path.exists(os.path.join(args.out, name)):
                    continue
                archive.write(os.path.join(args.out, name), name)


if __name__ == "__main__":
    main()
