/*
 * Builds the city window's page as one string: a fixed head and table start, then a row for each
 * province and in it a link for each city, in the order TCityCatalog returns them. Names from the
 * database are escaped before Fill puts them into the markup.
 */
#include "pages/CityPage.h"

#include "pages/PageFrame.h"
#include "pages/PageText.h"
#include "transit/TCityCatalog.h"

namespace kestrova {

std::string BuildCityPage(TSqliteConnection& db, const std::string& appPath, TLanguage language)
{
    std::string page = frame::PlainHead() + frame::StyleLink(appPath + "data/style.css") + "<title>"
        + std::string(PageTexts(language).TitleCities) + "</title></head><body scroll=no>\t<div class=\"wrap\"> <div class=\"main\">"
        + " <div class=\"cityin\" style=\" height:325px; width:670px; margin:10px; overflow-y:scroll;\">"
        + " <table width=\"100%\" cellspacing=\"5\" cellpadding=\"0\" border=\"0\"> <tbody>";
    const TCityCatalog catalog(db);
    // A province without cities still gets its row, with an empty second cell.
    for (const TCityCatalog::TProvince& province : catalog.Provinces()) {
        page += "<tr>";
        page += Fill("<td width=\"50px\"><b>%s</b></td><td>", {HtmlText(province.Name)});
        for (const std::string& name : catalog.CityNamesOf(province.Pid)) {
            // The name appears twice with different escaping: as a script argument O'Hare becomes
            // O\'Hare, so that its quote does not end the string, while the visible text keeps
            // O'Hare.
            page += Fill("<a href=\"javascript:void(0);\" onclick=\"window.external.DoChangeCity('%s')\">%s</a>",
                         {ScriptArg(name), HtmlText(name)});
        }
        page += "</td></tr>";
    }
    return page;
}

} // namespace kestrova
