// kestrova-import: turns a GTFS transit feed into one city of the city
// database that Kestrova reads.

#include "base/AsciiText.h"
#include "base/Language.h"
#include "import/CityImport.h"
#include "import/ImportSummary.h"
#include "settings/TProgramSettings.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>

using namespace kestrova::import;

namespace {

// The raw string needs the USAGE delimiter because the text itself holds a closing parenthesis
// followed by a quote, as in "B41 (to Kings Plaza)", which would end a plain raw string. Option
// names, defaults and limits are only text here: nothing ties them to the parser in main or to the
// import code, so a change there has to be carried over by hand.
constexpr const char* Usage =
    R"USAGE(Usage: kestrova-import FEED --province NAME --city NAME [--db FILE]
                      [--city-id N] [--areas agency|prefix|type] [--replace]
                      [--main-pattern-only] [--no-times] [--lang zh|en] [--progress]

Common cases:
  kestrova-import subway.zip --province "New York" --city "New York Subway"
      adds the city to your own database; Kestrova lists it at once
  kestrova-import subway.zip --province "New York" --city "New York Subway" --replace
      imports a newer feed over the city of that name
  kestrova-import feed/ --db city.db --province P --city C --progress
      writes into a database of your choosing, with a progress bar

The full rules follow.

Imports a GTFS feed (a zip archive, or a folder holding its .txt tables) as
one city of a Kestrova city database.

  FEED             the feed: agency.txt, routes.txt, trips.txt, stops.txt and
                   stop_times.txt are needed; transfers.txt, calendar.txt,
                   calendar_dates.txt and frequencies.txt are read when
                   present; other tables are not read
  --db FILE        the city database; created when missing, otherwise the
                   city is added beside the cities it holds. Default: your
                   own database, $XDG_DATA_HOME/kestrova/Kestrova.db
                   (~/.local/share/kestrova/Kestrova.db), which the program
                   reads instead of the one it ships; made the first time
                   as a copy of the shipped one, so its cities stay
  --province NAME  the province (or region) the city belongs to; created
                   when the database has none of that name
  --city NAME      the city's name as the program lists it
  --city-id N      the city's number (default: the next free number, or the
                   number of the city that --replace swaps)
  --areas MODE     how the lines are grouped: by agency, by name prefix
                   (bands of one hundred for numbered lines) or by route
                   type; default: agency when the feed has several, else
                   prefix when that gives more than one group and more
                   than numbers against the rest, else type
  --replace        swap the city of the same name; without it such a city
                   is refused. Other cities are never touched
  --main-pattern-only
                   one line per route from its most common patterns only;
                   stops that only other trip variants serve are left out
  --no-times       leave the feed's times out: the city gets no timetable
                   (departures, line timetables), only its lines and stops
  --lang zh|en     the language of this tool's messages. Default: the
                   [General] Language setting of Kestrova.ini, else the
                   system's (LANGUAGE, LC_ALL, LC_MESSAGES, LANG: Chinese
                   for zh*, English for others). The names the import
                   makes up and writes into the city (areas such as
                   "100–199" and "Other lines", "B41 (to Kings Plaza)",
                   "86 St (4 5 6)") follow the feed instead, so that a
                   city reads the same in every window language:
                   feed_lang of feed_info.txt, else agency_lang of
                   agency.txt (zh*: Chinese, others but mul and und:
                   English), else Chinese when most route and stop names
                   are Chinese
  --progress       always show the progress bar (default: only when
                   standard error is a terminal)
  --help           show this text

What is imported: one line per route (named by route_short_name, else
route_long_name). Its outbound is the stop sequence most trips of
direction_id 0 follow (without direction_id: the most common sequence); its
return is the sequence of direction_id 1 (without: running the other way)
that comes back the outbound's way, so that a route of two branches goes
out and comes back on one: among the sequences at least half as common as
the most common one, the most common that runs from the outbound's last
stop back to its first; else the most common that starts at its last stop;
else the one stopping at most of its stops (each stop of its own counting a
quarter against it, so that an extension holding the whole outbound is not
its return). A stop within 150 m of the outbound's last or first stop
counts as it here, and in pairing a variant with its return a stop of the
return's own within 150 m of a stop the variant adds counts as that stop:
a street's two sides often have stops of names of their own. When the feed
has calendar.txt or calendar_dates.txt, a sequence counts its trips over
the days each runs (the days of the week between start_date and
end_date, with the days calendar_dates.txt adds and removes), so that a
weekday run beats a weekend run of more trips a day; without them, its
trips.
route_long_name and route_desc become the line's remark. A row of
stop_times.txt with pickup_type 1 and drop_off_type 1 is a point the vehicle
passes, not a stop. stop_times.txt may come in any row order.

The times (unless --no-times): each trip's times, pickup_type and
drop_off_type and trip_headsign are kept as the city's timetable, with the
days each service runs (calendar.txt and calendar_dates.txt), the runs of
frequencies.txt (at exact times, or "every N minutes") and the time zone of
agency.txt. A trip whose first or last row gives no time is left out of
the timetable. With the timetable go the walks the trip planner may take
between stations that timed trips stop at: the walks of transfers.txt
between stops of two stations (transfer_type 0, 1 or 2, taking
min_transfer_time when given; 3 bars the walk), the change time within a
station that a min_transfer_time between its own stops gives (else one
minute), and walks to the stations within 400 m, reckoned as the
straight-line distance times 1.3 at 1.2 m/s; at most 12 walks a station,
those of transfers.txt first, then the nearest.

No stop is left out: a trip variant that serves stops the route's line does
not becomes a line of its own, named after the route and what sets it
apart: the end it has of its own, "B41 (to Kings Plaza)", else its own
start, "B41 (from Kings Plaza)", else the first stop of its own on the way,
"B41 (via Avenue J)" (in a Chinese city "B41（往…）", "（自…）", "（经…）");
a second variant of the same name is numbered after it, "B41 (to Kings
Plaza) 2". The variant
most trips follow among those still adding a stop goes first, with the
variant running the other way that serves most of the stops it adds as its
return;
variants within the stops already on a line (short turns) add nothing. A
minor variant, one that adds at most 3 stops and that at most 10% of the
route's trips follow (counted over the service days, see below), is no line
a rider tells apart: its stops join the line sharing most of its stops in
the direction it runs, each after the stop it follows on the variant, and
its return's stops likewise. So does, whatever the stops it adds, a local
run that at most 20% of the route's trips follow: it starts and ends at
stops of a line running its way and stops at every stop of the line in
between, in order, adding stops only between them (a detour leaving out
stops of the line is none); and an extension that at most 5% of the trips
follow: it runs along a line, in order, to the line's last stop and goes
on beyond it, or comes from beyond the line's first stop, and its stops
join at that end. A stop of a variant's own before the first stop it
shares with the line joins just before that stop. A part-time run, one
that at most 5% of the route's trips follow,
whose stops of its own all lie on another route's common patterns (more
than 5% of that route's trips) is no line either: those stops keep the
other route's lines. A branch ending at stops of its own stays a line. The
summary lists per route what became a line of its own and which stops
joined which line, or which route they were left to.

How stops merge into stations (the result does not depend on row order):
  - the platforms of one parent_station are one station;
  - stops of one name merge when they lie within 400 m of each other. Names
    are compared as a rider reads them: letter case and spaces are ignored
    ("Main St /2 Av" = "MAIN ST/2 AV"; "BAY VIEW" = "BAYVIEW", as feeds
    split and join words at will), except a space between two digits
    ("1 23" and "12 3" are different numbers). The closest pair joins
    first, and two groups join only when every stop of one is within 400 m
    of every stop of the other;
  - a stop without a position joins the largest group of its name;
  - an in-station transfer in transfers.txt (transfer_type 0, 2 or empty)
    between two stops within 400 m merges their stations, whatever the names.
A station takes the spelling most of its stops use. A station joined from
stops of different names is named by all of them, joined by "/" as a system
map names a complex ("Brooklyn Bridge-City Hall/Chambers St"), so a stop
search finds it by each; a name found inside another ("59 St" in
"Lexington Av/59 St") is not repeated. The summary lists these stations
with their names. A further station of a name used elsewhere in the city
is named after every route that serves it, in natural order, as in
"86 St (4 5 6)", and is listed in the summary. Routes with trips that share
a route_short_name are told apart by their route_long_name where it is
their own, "S 42 St Shuttle".

The result does not depend on the order of the rows of any table (but for
the rows of a trip that gives one stop_sequence twice, see below). Ties:
  - spellings of one name used by equally many stops: the shorter, then the
    last in byte order ("Oak Road" before "OAK ROAD");
  - the names of a joined station: the name most of its stops use first,
    then in byte order of the names as they are compared;
  - patterns followed by equally many trips: the longer, then the one whose
    stops' stop_ids come first in byte order; variants likewise, after the
    one adding more stops;
  - two stations of one name: the one more lines serve keeps it, then the
    one the lines reach first in the order they are listed;
  - areas: agencies by name; name prefixes in bands of one hundred, then
    letter prefixes, then the rest; a prefix spelled in several letter
    cases takes the spelling most lines use, then the first in byte order;
  - lines within an area: route_sort_order, then the name in natural order
    ("2" before "10"), then in byte order, then route_id;
  - stations by index letter (in a city of Latin names, "0–9" first for
    names that start with a digit), then name in natural order, then byte
    order.

Faults that make the city wrong stop the import and nothing is written: a
missing table or required column, a quoted field left open to the end of a
file, a feed without any route that has trips and stops, a database that is
not a city database, a city of the same name without --replace. A single
bad row is warned about (file and line) and skipped: a malformed CSV line, a
row with an unknown or repeated id, a trip of an unknown route, a trip with
an unknown stop or a bad stop_sequence (the whole trip is skipped), a route
without trips or stops (listed in the summary). Warned about once per table
or route, and counted in the summary: text that is not valid UTF-8 (read as
Latin-1), stops without a usable position, trips that give a stop_sequence
twice (their rows of one stop_sequence are taken in file order: the feed
gives no other), a line left with one direction
(a loop needs no other), stops that only less common trip variants serve
(left out with --main-pattern-only). A line of nothing but blanks is skipped
without a word.

Limits: a feed comes from anyone, so every table is read within limits, and
a feed over one is refused with a message naming the table and the limit:
  - a record (one row, with its line end) at most 1 MiB, a field 64 KiB;
  - stop_times.txt at most 64 GiB and 2,000,000,000 rows; trips.txt 4 GiB
    and 50,000,000 rows; stops.txt 2 GiB and 10,000,000 rows;
    transfers.txt 2 GiB and 20,000,000 rows; routes.txt 256 MiB and
    1,000,000 rows; agency.txt 16 MiB and 100,000 rows (bytes as unpacked);
  - a zip entry unpacks to at most 1000 times its packed size (at least
    16 MiB are allowed); more is a zip bomb.
  - a trip has at most 100,000 stop times; a longer one is warned about
    and skipped;
  - a stop_times.txt not grouped by trip_id is read once more to count
    each trip's rows, then once per share of trips of at most 4,000,000
    rows; one needing more than 100 shares is refused (sort it by trip_id);
  - stops of one name lying so close together that grouping them as above
    would take more than 4,000,000 distances (thousands within 400 m of
    each other) are grouped by cells of the map of about 280 m a side.

Exit status: 0 the city was written; 1 the import failed and the database is
as it was; 2 a usage error.

Example:
  kestrova-import gtfs.zip --province Ontario --city Toronto
)USAGE";

// Gives back the exit status as well, so that main can report and leave in one return statement.
// Every call comes before ImportCity, so a usage error ends the program before any feed or
// database is handed to the import.
int UsageError(const std::string& message)
{
    std::cerr << "kestrova-import: " << message << "\nTry 'kestrova-import --help'.\n";
    return 2;
}

// A one-line bar redrawn in place at most ten times a second.
class TProgressBar {
public:
    // Takes the bytes read so far and the total, and draws only when the throttle below lets it,
    // so the reader may call it as often as it likes. A total of 0 stands at 0% and never counts
    // as complete.
    void Show(std::uint64_t done, std::uint64_t total)
    {
        const auto now = std::chrono::steady_clock::now();
        const bool complete = total > 0 && done >= total;
        // The first call always draws, because FShown is still false. After that a call within 100
        // ms of the last drawing is dropped, except the one that completes the bar, which is
        // dropped only if that same count is on screen already. With a total of 50, calls of 10 at
        // 0 ms, 30 at 40 ms and 50 at 60 ms draw 10 and 50; a second 50 draws nothing.
        if (FShown && (complete ? FDrawn == done : now - FLast < std::chrono::milliseconds(100)))
            return;
        // The state changes only when something is drawn. If dropped calls moved FLast too, a
        // quick run of calls would keep pushing the next drawing away.
        FDrawn = done;
        FLast = now;
        FShown = true;
        constexpr int Width = 40;
        // The cap at 1.0 matters below: a count beyond the total would make filled greater than
        // Width, and the negative rest, cast to an unsigned size, would ask for an enormous
        // string. The test of total avoids a division by zero.
        const double part = total ? std::min(1.0, static_cast<double>(done) / static_cast<double>(total)) : 0.0;
        // Cut off, not rounded, so a part of 0.999 shows 39 marks and 99% and does not look
        // finished. A quarter gives 10 marks, 30 dots and 25%.
        const int filled = static_cast<int>(part * Width);
        // The carriage return without a newline puts each drawing over the last one. The bar and
        // the padded number fields keep the line equally long, so nothing of the earlier drawing
        // is left at its end. The temporary strings live until fprintf returns, which keeps their
        // c_str() pointers valid.
        std::fprintf(stderr, "\rstop_times.txt [%s%s] %3d%% %8.1f MiB", std::string(static_cast<std::size_t>(filled), '#').c_str(),
            std::string(static_cast<std::size_t>(Width - filled), '.').c_str(), static_cast<int>(part * 100),
            static_cast<double>(done) / (1024.0 * 1024.0));
        std::fflush(stderr);
    }
    // Ends the bar's line so that other output starts on a fresh one. It prints nothing when no
    // bar is open, so callers need not know whether progress is on and may call it twice. A Show
    // after it draws at once, on a new line.
    void Done()
    {
        if (FShown)
            std::fputs("\n", stderr);
        FShown = false;
    }

private:
    // True while the cursor stands on an unfinished bar line. FDrawn and FLast mean something only
    // as long as this is true.
    bool FShown = false;
    std::uint64_t FDrawn = 0;
    std::chrono::steady_clock::time_point FLast;
};

} // namespace

// Reads the arguments into the read and write options, checks that the needed ones came, chooses
// the language, hooks the bar and the warnings into the import, runs it and prints the summary.
// Returns 0 after a completed import or the help text, 1 when the import throws and 2 for a usage
// error.
int main(int argc, char** argv)
{
    // Stays without a value until a FEED is met, which lets the loop refuse a second one and the
    // check after it notice that there was none.
    std::optional<std::string> feedPath;
    TWriteOptions write;
    TReadOptions read;
    bool haveProvince = false;
    bool haveCity = false;
    // When standard error goes to a file or a pipe the redrawn bar would only fill it with
    // carriage returns. The option can switch the bar on but there is none to switch it off.
    bool progress = isatty(STDERR_FILENO) != 0;
    std::string lang;

    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as the value and moves i, captured by reference, past it, so the
        // loop does not read it again as an option. It must therefore be called just once per
        // option. The argument is taken whatever it looks like, even with a leading dash; only a
        // missing one gives nullopt.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        // Acts as soon as it is met: a faulty argument before it is reported instead, and those
        // after it are not looked at. The text goes to standard output, as it is what was asked
        // for and no error.
        if (arg == "--help" || arg == "-h") {
            std::cout << Usage;
            return 0;
        }
        // These five share the rule that the value must be there and not empty. For --db this
        // keeps an empty value from being taken for the default, the user's own database. An
        // option added to this list needs its own branch below, or its value would be read as an
        // area mode.
        if (arg == "--db" || arg == "--province" || arg == "--city" || arg == "--city-id" || arg == "--areas") {
            const auto text = value();
            if (!text || text->empty())
                return UsageError(arg + " needs a value");
            if (arg == "--db") {
                write.database = *text;
            } else if (arg == "--province") {
                write.province = *text;
                haveProvince = true;
            } else if (arg == "--city") {
                write.city = *text;
                haveCity = true;
            } else if (arg == "--city-id") {
                try {
                    // stoll stops at the first character that is no digit and tells in used how
                    // far it came: "12a" gives 12 with used 2 of 3, and is refused. Leading blanks
                    // count as used, so " 7" passes as 7.
                    std::size_t used = 0;
                    const long long number = std::stoll(*text, &used);
                    // The upper bound keeps the cast to 32 bits below from changing the number.
                    // The exception thrown here joins those of stoll for text without a number or
                    // beyond long long, so that all of them end in the same message.
                    if (used != text->size() || number < 1 || number > INT32_MAX)
                        throw std::out_of_range("city number");
                    write.cityId = static_cast<std::int32_t>(number);
                } catch (const std::exception&) {
                    return UsageError("--city-id needs a whole number from 1");
                }
            } else if (*text == "agency") {
                // Only --areas comes this far, since the other four options were handled by the
                // branches above.
                read.areas = TAreaMode::Agency;
            } else if (*text == "prefix") {
                read.areas = TAreaMode::Prefix;
            } else if (*text == "type") {
                read.areas = TAreaMode::Type;
            } else {
                return UsageError("--areas is agency, prefix or type");
            }
        } else if (arg == "--lang") {
            // Only the presence of a value is checked here; the text goes to ChosenLanguage as it
            // is. An empty value leaves lang as if the option had not been given.
            const auto text = value();
            if (!text)
                return UsageError("--lang needs zh or en");
            lang = *text;
        } else if (arg == "--replace") {
            write.replace = true;
        } else if (arg == "--main-pattern-only") {
            read.mainPatternOnly = true;
        } else if (arg == "--no-times") {
            read.times = false;
        } else if (arg == "--progress") {
            progress = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Catches whatever starts with a dash and matched nothing above, so a mistyped option
            // is not taken for the feed. A feed whose own name starts with a dash can be given as
            // "./-name".
            return UsageError("unknown option '" + arg + "'");
        } else if (feedPath) {
            return UsageError("more than one FEED given");
        } else {
            feedPath = arg;
        }
    }
    // Checked after the loop because the feed and the options may come in any order. An option
    // given twice is no error: the later value replaces the earlier one.
    if (!feedPath)
        return UsageError("no FEED given");
    if (!haveProvince || !haveCity)
        return UsageError("--province and --city are needed");
    // Hands over the --lang text, the program's setting and the environment, in the order the
    // usage text ranks them. The result is kept in the read options, from which the summary at the
    // end takes its language too.
    read.language = kestrova::ChosenLanguage(lang, kestrova::SettingsLanguage(), kestrova::ProcessEnvironment(),
                                             std::cerr, "kestrova-import");

    // Made even when no progress is wanted, because the callbacks below call Done on it in any
    // case. They hold it by reference, so it has to outlive the call of ImportCity.
    TProgressBar bar;
    if (progress)
        read.progress = [&bar](std::uint64_t done, std::uint64_t total) { bar.Show(done, total); };
    read.warn = [&bar](const std::string& text) {
        // Without this a warning would be written onto the end of the bar. The next progress call
        // then draws the bar anew below the warning.
        bar.Done();
        // Warnings quote the feed: ids, names, file names.
        std::cerr << "kestrova-import: warning: " << kestrova::TerminalSafe(text) << '\n';
    };

    // Without --db (an empty database) the city goes into the user's own database.
    TImportOutcome outcome;
    // An exception is how a failed import gets here. The outcome is declared before the try block
    // because the summary after it still needs it.
    try {
        // The step callback closes the bar when the import turns from reading to writing. The way
        // through to the summary has no other call of Done, so without this one the summary would
        // start on the bar's line in a terminal.
        outcome = ImportCity(*feedPath, write, read, [&bar](TImportStep step) {
            if (step == TImportStep::Writing)
                bar.Done();
        });
    } catch (const std::exception& e) {
        // The import can throw while the bar is still open, so its line is ended before the
        // message.
        bar.Done();
        std::cerr << "kestrova-import: " << kestrova::TerminalSafe(e.what()) << "\nkestrova-import: nothing was written\n";
        return 1;
    }
    // The same summary the add-city window lists, and where the city went.
    const kestrova::TLanguage language = read.language.value_or(kestrova::TLanguage::English);
    // Chooses the wording of the database line only; the summary text gets its language through
    // SummarizeImport. Where no language was settled, both fall back to English.
    const bool chinese = language == kestrova::TLanguage::Chinese;
    // The summary goes to standard output while the bar, warnings and errors go to standard error,
    // so it can be redirected on its own. The path is taken from the outcome, because without --db
    // the options filled in here name no database.
    std::cout << SummaryText(SummarizeImport(outcome, language)) << (chinese ? "数据库：" : "Database: ")
              << kestrova::TerminalSafe(outcome.write.database)
              << (outcome.result.created ? (chinese ? "（新文件）" : " (new file)") : "") << '\n';
    return 0;
}
