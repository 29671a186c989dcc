#pragma once

#include "base/Language.h"

#include <string>
#include <string_view>

namespace kestrova {

// A text whose wording follows a count: One for 1, Other for any other
// number. Both hold the same placeholders in the same order.
struct TPlural {
    std::string_view One;
    std::string_view Other;
};

// Every fixed text of the pages, in one language. The pages are composed
// from these and the store's data only, so a language is one more table.
// Texts with "%s" and "%d" are filled with PageText's Fill; a text that
// carries markup carries the same markup in every language, so that the
// pages of all languages have the same links, calls and forms.
struct TPageTexts {
    // The page titles.
    std::string_view TitleLineIndex;
    std::string_view TitleLineArea;
    std::string_view TitleLine;        // one line and the line search
    std::string_view TitleStationIndex;
    std::string_view TitleStation;     // one stop with its lines
    std::string_view TitleStationList; // the stop search and the stops of a letter
    std::string_view TitleTransfer;    // the three transfer pages
    std::string_view TitleCities;      // the city window's page

    // The index pages' lists.
    std::string_view LetterBarHeading; // over the letters
    std::string_view AreaListHeading;  // over the areas
    // The letters of the letter bars, in order.
    std::string_view Letters;
    // After the letters, the group of stop names that start with a digit
    // (names such as "14 St-Union Sq"); none where it is empty.
    std::string_view DigitGroup;

    // Search boxes and buttons.
    std::string_view LineLabel;
    std::string_view StationLabel;
    std::string_view BackToIndex;
    std::string_view FromLabel;  // the transfer index and the trip page
    std::string_view ToLabel;
    std::string_view StartLabel; // the trip choice page
    std::string_view EndLabel;
    std::string_view ChooseTrip; // the trip choice page's button

    // A line's block.
    std::string_view Outbound;
    std::string_view Return;
    TPlural StopCount; // after a direction's stops, "%d"

    // The line search.
    std::string_view NoLineFound; // "%s" the search text, with its markup

    // The stop search: "%s" the search text; the count "%d" then "%s".
    std::string_view StationsLike;
    TPlural StationsFound;

    // The trip choice page: "%s" the start text, "%s" the end text.
    std::string_view TripChoiceIntro;

    // The trip page. The headings take the start, the end and the count.
    // No trip: two paragraphs.
    TPlural DirectHeading;
    TPlural ChangeHeading;
    std::string_view DirectPlans;
    std::string_view ChangePlans;
    std::string_view DirectAt;    // before the start stop of a direct trip
    std::string_view ChangeAt;    // before the start stop of a trip with a change
    std::string_view Take;        // before the first line
    std::string_view DirectTo;    // before the end stop of a direct trip
    std::string_view RideTo;      // before the change stop and the end stop
    std::string_view ChangeTo;    // before the second line
    std::string_view NoTripTooFar;
    std::string_view NoTripNames;

    // The timetable pages: departures at a stop and a line's timetable.
    std::string_view TitleDepartures;
    std::string_view TitleTimetable;
    std::string_view DeparturesLink; // on the stop and trip pages
    std::string_view TimetableLink;  // on the line page
    std::string_view DeparturesAt;   // "%s" the stop, "%s" the date and time
    std::string_view TimetableOf;    // "%s" the line, "%s" the date
    std::string_view DateLabel;
    std::string_view TimeLabel;
    std::string_view BadTime;        // shown when the time field holds no HH:MM
    std::string_view ShowTimes;      // the chooser's button
    std::string_view Now;            // the chooser's link back to now
    std::string_view Earlier;
    std::string_view Later;
    std::string_view LineColumn;
    std::string_view TowardColumn;
    std::string_view TimesColumn;
    std::string_view NextDay;        // after a time on the next day
    std::string_view EveryMinutes;   // "%d" minutes, for runs at a headway
    std::string_view FirstLastHeading; // "%s" the date
    std::string_view FirstBus;
    std::string_view LastBus;
    std::string_view Covers;         // "%s" first date, "%s" last date
    std::string_view Ended;          // "%s" the last date
    std::string_view NotYet;         // "%s" the first date
    std::string_view NoDepartures;
    std::string_view NoTimetable;    // a stop or line the timetable does not know

    // Trips by the clock: the form on the trip choice page and the timed
    // plans page.
    std::string_view TitleTimedTrips;
    std::string_view LeaveAt;        // the form's choice, and "%s" the date and time
    std::string_view ArriveBy;
    std::string_view LeavingAt;      // under the heading: "%s" the date and time
    std::string_view ArrivingBy;
    std::string_view FindTimedTrips; // the form's button
    std::string_view TimedHeading;   // "%s" the start, "%s" the end
    std::string_view UntimedTrips;   // link to the trip page without times
    TPlural PlanChanges;             // "%d" changes of a plan
    std::string_view NoChange;       // a plan of one ride
    std::string_view OnFoot;         // a plan of a walk alone
    std::string_view Minutes;        // "%d" minutes
    std::string_view HoursMinutes;   // "%d" hours, "%d" minutes
    std::string_view RideLeg;        // "%s" the line, "%s" where it goes
    std::string_view BoardAt;        // "%s" the time, "%s" the stop
    std::string_view AlightAt;       // "%s" the time, "%s" the stop
    std::string_view WalkLeg;        // "%s" the minutes, "%s" the stop walked to
    std::string_view WaitLeg;        // "%s" the minutes
    std::string_view NoTimedPlan;
    std::string_view DayBefore;      // after a time on the day before, arriving by
};

// The texts of a language.
const TPageTexts& PageTexts(TLanguage language);

// A count as the language writes it: digits only in Chinese, with a comma
// between thousands in English ("12,345").
std::string FormatCount(TLanguage language, long long count);

// The form of a plural text for a count.
[[nodiscard]] std::string_view PluralForm(const TPlural& plural, long long count);

} // namespace kestrova
