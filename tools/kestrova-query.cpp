// kestrova-query: runs one lookup through the query worker and writes the
// finished page to standard output.

#include "base/AppPath.h"
#include "base/AsciiText.h"
#include "base/Language.h"
#include "settings/TProgramSettings.h"
#include "query/StartLookup.h"
#include "transit/TDbConnection.h"
#include "threads/TQueueDispatcher.h"
#include "transit/TServiceClock.h"
#include "transit/TransitErrors.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

using namespace kestrova;

namespace {

// Only the --help branch of main prints this text; UsageError merely points to it. It also states
// the rules that main enforces by hand, such as the default city, the exit statuses and the
// commands that take a date, so a change to either belongs in both.
constexpr const char* Usage =
    R"(Usage: kestrova-query [--db FILE] [--app-dir DIR] [--city N] [--lang zh|en] COMMAND [KEY=VALUE ...]

Runs one lookup of the city database on a query worker thread and writes the
finished HTML page to standard output, exactly as the program shows it (UTF-8,
nothing added, no trailing newline).

Options:
  --db FILE       the city database (default: the one the program reads,
                  your own $XDG_DATA_HOME/kestrova/Kestrova.db when
                  kestrova-import has made it, else <app dir>data/Kestrova.db);
                  it is only read, never created or changed
  --app-dir DIR   the program folder; pages link <DIR>/data/style.css
                  (default: the folder of this executable)
  --city N        the city number (default: 420)
  --lang zh|en    the language of the page's own texts (default: the
                  [General] Language setting of Kestrova.ini, else the
                  system's: LANGUAGE, LC_ALL, LC_MESSAGES, LANG; Chinese
                  for zh*, C and POSIX, English for any other)
  --help          show this text

COMMAND is the command number, and each KEY=VALUE becomes one parameter line
exactly as given:
   1  line index                      5  stop index
   2  lines of an area   Area=NAME    6  one stop       Station=NAME
   3  one line           Line=NAME    7  stop search    Station=TEXT
   4  line search        Line=TEXT    8  stops by letter Letter=X
   9  transfer index
  10  trip choice        Chufa=TEXT Mudi=TEXT
  11  trip               Chufa=NAME Mudi=NAME
  12  departures at a stop  Station=NAME [Date=YYYY-MM-DD] [Time=HH:MM]
  13  a line's timetable    Line=NAME [Date=YYYY-MM-DD]
  14  trips by the clock    Chufa=NAME Mudi=NAME [Date=YYYY-MM-DD] [Time=HH:MM]
                            [Arrive=1]
Any other number yields the empty page. Commands 12, 13 and 14 read the
city's timetable (a city imported with its times); without Date and Time
they show now, read in the time zone of the feed, wherever this computer
is. Command 14 plans the trips leaving at that time, or with Arrive=1
arriving by it, with any number of changes. A date or time that is not
one is refused with exit status 1, and so are, for 14, a name that is no
stop and a city without a timetable.
Chufa is the trip's start (Chinese 出发, "set out from") and Mudi its end
(目的地, "destination"): exact stop names for 11 and 14, the text typed
into the two boxes for 10, which lists the stops each may mean.

Exit status: 0 a page was written; 1 the lookup failed (the reason on
standard error, nothing on standard output); 2 a usage error or a database
file that does not exist.

Example:
  kestrova-query 11 Chufa=轮渡 Mudi=厦门大学 > trip.html
)";

// Returns the exit status, so that main can report and stop in a single return statement.
int UsageError(const std::string& message)
{
    std::cerr << "kestrova-query: " << message << "\nTry 'kestrova-query --help'.\n";
    return 2;
}

// Gives a value only when the whole text is one number that fits in 32 bits.
std::optional<std::int32_t> ParseInt(const std::string& text)
{
    // stoll throws both for text with no number and for one too large for long long; the catch
    // turns either into an empty result.
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        // stoll stops quietly at the first character it cannot use: "12x" gives 12 with used at 2,
        // but the text has 3 characters, so it is refused. The range test must come before the
        // cast, which would otherwise change the number.
        if (used != text.size() || value < INT32_MIN || value > INT32_MAX)
            return std::nullopt;
        return static_cast<std::int32_t>(value);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// Everything that can be refused cheaply is refused first: arguments, then dates, then a missing
// database file. Only then are the dispatcher and the connection set up and the lookup started.
// The two callbacks fill local variables, main runs the dispatcher until the second one has
// reported, and the page goes out in one piece at the end, so a failed lookup leaves standard
// output empty.
int main(int argc, char** argv)
{
    std::optional<std::string> dbPath;
    std::optional<std::string> appDir;
    std::int32_t city = 420;
    std::string lang;
    std::optional<std::int32_t> command;
    std::vector<std::string> params;

    // Options count only before the command number. Once command is set, every later argument must
    // be a parameter, so "11 --city 5" is refused because "--city" has no equals sign.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read it again as an
        // option. It is empty when the option was the last argument.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (!command && (arg == "--help" || arg == "-h")) {
            std::cout << Usage;
            return 0;
        }
        if (!command && arg == "--db") {
            dbPath = value();
            if (!dbPath)
                return UsageError("--db needs a file");
        } else if (!command && arg == "--app-dir") {
            appDir = value();
            if (!appDir)
                return UsageError("--app-dir needs a folder");
        } else if (!command && arg == "--city") {
            const auto text = value();
            const auto number = text ? ParseInt(*text) : std::nullopt;
            if (!number)
                return UsageError("--city needs a whole number");
            city = *number;
        } else if (!command && arg == "--lang") {
            const auto text = value();
            if (!text)
                return UsageError("--lang needs zh or en");
            // Kept as typed; ChooseLanguage receives it further down, together with the stream for
            // messages. An empty lang means that the option was not given.
            lang = *text;
        } else if (!command) {
            // Whatever is no known option must be the command number, so a misspelt option ends
            // here as well, with its own text in the message.
            command = ParseInt(arg);
            if (!command)
                return UsageError("unknown option or command '" + arg + "'");
        } else {
            // Only the presence of an equals sign is tested. An empty value such as "Date="
            // passes, and repeated keys are all kept in the order given.
            if (arg.find('=') == std::string::npos)
                return UsageError("parameter '" + arg + "' is not KEY=VALUE");
            params.push_back(arg);
        }
    }
    if (!command)
        return UsageError("no COMMAND given");
    // A date or time the timetable pages cannot read is refused before the
    // lookup, with what was wrong.
    if (*command == NumberOf(TCommand::Departures) || *command == NumberOf(TCommand::LineTimetable)
        || *command == NumberOf(TCommand::TimedHC))
        for (const std::string& param : params) {
            // Splits at the first equals sign, so a value may contain more of them. The argument
            // loop has let through only parameters that have one, so find cannot fail here.
            const std::string key = param.substr(0, param.find('='));
            const std::string text = param.substr(param.find('=') + 1);
            // An empty value counts as not given and is left to the lookup. Each Date parameter is
            // tested, not just the first.
            if (key == "Date" && !text.empty() && !TServiceClock::ParseDate(text)) {
                std::cerr << "kestrova-query: Date=" << kestrova::TerminalSafe(text) << " is not a date; give YYYY-MM-DD\n";
                return 1;
            }
            if (key == "Time" && !text.empty() && !TServiceClock::ParseClock(text)) {
                std::cerr << "kestrova-query: Time=" << kestrova::TerminalSafe(text)
                          << " is not a time of day; give HH:MM, 00:00 to 23:59\n";
                return 1;
            }
        }

    // The usage text places the fallback database under the program folder, so the folder has to
    // be set before DatabaseFile is asked for a path.
    if (appDir)
        SetAppPath(*appDir);
    const TLanguage language = ChooseLanguage(lang, SettingsLanguage(), ProcessEnvironment(), std::cerr, "kestrova-query");
    const std::string database = dbPath ? *dbPath : DatabaseFile();
    std::error_code ec;
    // The overload with an error code does not throw: a path that is missing, is a folder or
    // cannot be examined gives false and ends with status 2. Errors from opening a file that does
    // exist give status 1 below.
    if (!std::filesystem::is_regular_file(database, ec)) {
        std::cerr << "kestrova-query: database file not found: " << database << '\n';
        return 2;
    }

    auto dispatcher = std::make_shared<TQueueDispatcher>();
    // The dispatcher is installed before the lookup starts, and it is the same one that
    // ProcessUntil runs below.
    TBaseThread::SetMainDispatcher(dispatcher);

    std::shared_ptr<TDbConnection> connection;
    try {
        connection = TDbConnection::Open(database);
    } catch (const std::exception& e) {
        std::cerr << "kestrova-query: " << kestrova::TerminalSafe(e.what()) << '\n';
        return 1;
    }

    // Optional, so that an empty page and no page stay different: an empty string stored here is
    // still a page and ends with status 0.
    std::optional<std::string> page;
    std::string failure;
    // The callbacks hold page, failure and finished by reference, so these must be declared
    // outside the block and outlive the wait.
    bool finished = false;
    {
        // Any number is passed on: one outside 1 to 14 prints the empty page.
        const TLookup lookup{static_cast<TCommand>(*command), params, city, language};
        // The first callback only stores the text; the second keeps the failure message and sets
        // finished. Because the wait depends on the second one, a lookup that fails without ever
        // giving a page ends it too.
        StartLookup(
            connection, lookup, [&page](TBus&, TCommand, const std::string& text) { page = text; },
            [&](TBaseThread& thread) {
                failure = thread.FatalMessage();
                finished = true;
            });
    }
    dispatcher->ProcessUntil([&] { return finished; }, std::chrono::hours(24));
    dispatcher->Shutdown();

    // The presence of a page decides between success and failure. An empty failure text is
    // replaced by "no page", so the message always gives some reason.
    if (!page) {
        std::cerr << "kestrova-query: lookup failed: " << (failure.empty() ? "no page" : kestrova::TerminalSafe(failure)) << '\n';
        return 1;
    }
    // Written by length and not as a C string, so the output is byte for byte the page, with no
    // newline added.
    std::fwrite(page->data(), 1, page->size(), stdout);
    // Flushing here lets an error in writing the buffered bytes, such as a full disk, show in the
    // exit status; at normal program end it would go unnoticed.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
