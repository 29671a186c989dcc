/*
 * Turns a page's script calls into actions of the main window. The channel calls invoke, which
 * converts the texts for InvokeByName; that finds the method in the table, checks the number of
 * arguments and passes its id to Invoke. Invoke chooses the tab, the command and the "Name=value"
 * parameter lines, and Lookup carries them out through TBridgeHost in a fixed order. Failures
 * travel back as a code and a message, which the page's shim turns into a script error.
 */
#include "bridge/TMyExternal.h"

#include "base/AsciiText.h"

#include <exception>

namespace kestrova {

const std::array<TMyExternal::TMethod, 15>& TMyExternal::Methods()
{
    // Each row holds the id, the name and the exact number of arguments. The ids must match the
    // cases in Invoke, and the names also go into the page's shim, so a new method needs a row
    // here, a case there and a larger array size.
    static const std::array<TMethod, 15> methods = {{
        {201, "DoViewHcIndex", 0},
        {202, "DoGJLetter", 1},
        {203, "DoLineArea", 1},
        {204, "DoViewStation", 1},
        {205, "DoViewLine", 1},
        {206, "DoLineIndex", 0},
        {207, "DoStationIndex", 0},
        {208, "DoSearchStation", 1},
        {209, "DoChangeCity", 1},
        {210, "DoSearchHC", 2},
        {211, "DoViewHC", 2},
        {212, "DoViewSearchLine", 1},
        // The timetable pages: a stop, date and time; a line and date
        // (empty texts for now).
        {213, "DoViewDepartures", 3},
        {214, "DoViewTimetable", 2},
        // Trips by the clock: the two stops, the date, the time, and 1 to
        // arrive by (0 to leave at).
        {215, "DoViewTimedHC", 5},
    }};
    return methods;
}

std::optional<TMyExternal::TMethod> TMyExternal::GetIDOfName(std::string_view name)
{
    for (const TMethod& method : Methods()) {
        // The shim sends the name as the page spelled it, so "doviewline" must find DoViewLine
        // here.
        if (SameTextIgnoringCase(method.name, name))
            return method;
    }
    return std::nullopt;
}

TMyExternal::TMyExternal(TBridgeHost& host, QObject* parent)
    : QObject(parent)
    , FHost(host)
{
}

void TMyExternal::Lookup(TBridgeHost::Tab tab, bool flag, bool cursor, TCommand command, std::vector<std::string> params)
{
    // The flag comes first so the tab switch does not start that tab's index.
    if (flag)
        FHost.SetIndexFlag(tab, 1);
    FHost.ClickTab(tab);
    // The two commands that work out trips show the animation; the transfers index and SearchHC do
    // not.
    if (command == TCommand::HC || command == TCommand::TimedHC)
        FHost.ShowTripBusy();
    if (cursor)
        FHost.SetBusyCursor();
    // Started last, when the tab, the animation and the cursor are already set.
    FHost.StartQuery(command, params);
}

TMyExternal::TResult TMyExternal::Invoke(std::int32_t dispId, const std::vector<std::string>& args)
{
    using Tab = TBridgeHost::Tab;
    // A missing argument reads as empty text: Invoke(205, {}) sends "Line=". Calls by name have
    // had their count checked before.
    const auto arg = [&args](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    try {
        switch (dispId) {
        case 201: Lookup(Tab::Transfers, true, false, TCommand::HCIndex, {}); break;
        case 202: Lookup(Tab::Stations, true, true, TCommand::GJLetter, {"Letter=" + arg(0)}); break;
        case 203: Lookup(Tab::Lines, false, false, TCommand::LineArea, {"Area=" + arg(0)}); break;
        case 204: Lookup(Tab::Stations, true, false, TCommand::Station, {"Station=" + arg(0)}); break;
        case 205: Lookup(Tab::Lines, false, true, TCommand::Line, {"Line=" + arg(0)}); break;
        case 206: Lookup(Tab::Lines, false, false, TCommand::LineIndex, {}); break;
        case 207: Lookup(Tab::Stations, true, false, TCommand::StationIndex, {}); break;
        case 208: Lookup(Tab::Stations, true, true, TCommand::SearchStation, {"Station=" + arg(0)}); break;
        // The one method without a query of its own here; the host gets the name directly.
        case 209: FHost.SetCity(arg(0)); break;
        case 210: Lookup(Tab::Transfers, true, true, TCommand::SearchHC, {"Chufa=" + arg(0), "Mudi=" + arg(1)}); break;
        case 211: Lookup(Tab::Transfers, true, true, TCommand::HC, {"Chufa=" + arg(0), "Mudi=" + arg(1)}); break;
        case 212: Lookup(Tab::Lines, false, true, TCommand::SearchLine, {"Line=" + arg(0)}); break;
        case 213:
            Lookup(Tab::Stations, true, true, TCommand::Departures,
                {"Station=" + arg(0), "Date=" + arg(1), "Time=" + arg(2)});
            break;
        case 214: Lookup(Tab::Lines, false, true, TCommand::LineTimetable, {"Line=" + arg(0), "Date=" + arg(1)}); break;
        case 215:
            // The arguments keep the page's order: "A", "B", a date, a time and "1" become
            // Chufa=A, Mudi=B, Date, Time and Arrive=1.
            Lookup(Tab::Transfers, true, true, TCommand::TimedHC,
                {"Chufa=" + arg(0), "Mudi=" + arg(1), "Date=" + arg(2), "Time=" + arg(3), "Arrive=" + arg(4)});
            break;
        default: return {DISP_E_UNKNOWNNAME, "Unknown name"};
        }
    } catch (const std::exception& e) {
        // Exceptions stop here, so a failure in the host reaches the page as a result and does not
        // unwind into the web channel.
        return {E_UNEXPECTED, e.what()};
    } catch (...) {
        // With an empty message the shim shows the code in hexadecimal instead.
        return {E_UNEXPECTED, {}};
    }
    return {};
}

TMyExternal::TResult TMyExternal::InvokeByName(std::string_view name, const std::vector<std::string>& args)
{
    const auto method = GetIDOfName(name);
    if (!method)
        return {DISP_E_UNKNOWNNAME, "Unknown name"};
    // The count must match exactly: DoSearchHC with one argument is refused, and so is DoLineIndex
    // with any.
    if (static_cast<int>(args.size()) != method->argCount)
        return {DISP_E_BADPARAMCOUNT, "Invalid number of parameters"};
    return Invoke(method->dispId, args);
}

QVariantMap TMyExternal::invoke(const QString& name, const QStringList& args)
{
    // Sent before the name is looked up, so listeners also hear of calls that then fail.
    Q_EMIT called(name, args);
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(args.size()));
    for (const QString& a : args)
        texts.push_back(a.toStdString());
    const TResult result = InvokeByName(name.toStdString(), texts);
    // The shim's report function reads these two keys by name; a code of 0 means success.
    return {{"code", result.code}, {"message", QString::fromStdString(result.message)}};
}

} // namespace kestrova
