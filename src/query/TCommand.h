#pragma once

#include <cstdint>

namespace kestrova {

// What one query worker builds. The numbers are kept: the command-line tool
// takes them as they are, and the pages' calls (window.external) map onto
// them. A worker given a number outside 1 to 14 builds the empty page.
enum class TCommand : std::int32_t {
    LineIndex = 1,
    LineArea = 2,
    Line = 3,
    SearchLine = 4,
    StationIndex = 5,
    Station = 6,
    SearchStation = 7,
    GJLetter = 8,
    HCIndex = 9,
    SearchHC = 10,
    HC = 11,
    Departures = 12,    // departures at a stop, from a date and time
    LineTimetable = 13, // a line's timetable for a date
    TimedHC = 14,       // trips between two stops by the clock
};

constexpr std::int32_t NumberOf(TCommand command)
{
    return static_cast<std::int32_t>(command);
}

// The main window's sheet whose view shows a command's page.
enum class TCommandSheet { None, Lines, Stations, Transfers };

constexpr TCommandSheet SheetOf(TCommand command)
{
    const std::int32_t n = NumberOf(command);
    if (n >= NumberOf(TCommand::LineIndex) && n <= NumberOf(TCommand::SearchLine))
        return TCommandSheet::Lines;
    if ((n >= NumberOf(TCommand::StationIndex) && n <= NumberOf(TCommand::GJLetter)) || command == TCommand::Departures)
        return TCommandSheet::Stations;
    if (command == TCommand::LineTimetable)
        return TCommandSheet::Lines;
    if ((n >= NumberOf(TCommand::HCIndex) && n <= NumberOf(TCommand::HC)) || command == TCommand::TimedHC)
        return TCommandSheet::Transfers;
    return TCommandSheet::None;
}

} // namespace kestrova
