/*
 * Builds small GTFS feeds as maps from file name to text, puts them on disk as a folder or a zip,
 * and runs them through the import. ReadFeedFiles writes a folder, opens it as a feed source and
 * returns the city model; Import goes on from there and stores that model with WriteCity.
 * TCityView then opens the same database and reduces query results to plain strings, which a test
 * can compare with a literal list. It has to be given the id of the city to look at, which the
 * import returns in its result.
 */
#include "FeedFixture.h"

#include "support/TempFolder.h"

#include <zip.h>

#include <fstream>
#include <stdexcept>
#include <utility>

namespace kestrova::import::test {

TFiles BaseFeed()
{
    return {
        {"agency.txt", "agency_id,agency_name,agency_url,agency_timezone\nRT,River Transit,http://rt.example,Europe/Berlin\n"},
        {"stops.txt", "stop_id,stop_name,stop_lat,stop_lon\n"
                      "A,Alder Road,52.000,13.000\n"
                      "B,Birch Lane,52.010,13.000\n"
                      "C,Cedar Square,52.020,13.000\n"
                      "D,Dock Street,52.030,13.000\n"
                      "E,Elm Park,52.020,13.010\n"
                      "F,Fir Hill,52.020,13.020\n"},
        {"routes.txt", "route_id,agency_id,route_short_name,route_long_name,route_type\n"
                       "R1,RT,1,Alder Road - Dock Street,3\n"
                       "R2,RT,2,Cedar Square - Fir Hill,3\n"},
        {"trips.txt", "route_id,service_id,trip_id,direction_id\n"
                      "R1,S,t1,0\nR1,S,t2,0\nR1,S,t3,1\nR2,S,u1,0\nR2,S,u2,1\n"},
        {"stop_times.txt", "trip_id,stop_id,stop_sequence,arrival_time,departure_time\n"
                           "t1,A,1,08:00:00,08:00:00\nt1,B,2,08:05:00,08:05:00\nt1,C,3,08:10:00,08:10:00\nt1,D,4,08:15:00,08:15:00\n"
                           "t2,A,1,09:00:00,09:00:00\nt2,B,2,09:05:00,09:05:00\nt2,C,3,09:10:00,09:10:00\nt2,D,4,09:15:00,09:15:00\n"
                           "t3,D,1,10:00:00,10:00:00\nt3,C,2,10:05:00,10:05:00\nt3,B,3,10:10:00,10:10:00\nt3,A,4,10:15:00,10:15:00\n"
                           "u1,C,1,08:00:00,08:00:00\nu1,E,2,08:05:00,08:05:00\nu1,F,3,08:10:00,08:10:00\n"
                           "u2,F,1,09:00:00,09:00:00\nu2,E,2,09:05:00,09:05:00\nu2,C,3,09:10:00,09:10:00\n"},
    };
}

TFiles WithBomAndCrlf(TFiles files)
{
    for (auto& [name, text] : files) {
        std::string out = "\xEF\xBB\xBF";
        // Each newline is replaced, also one inside a quoted field. The input must have bare
        // newlines, since an existing CRLF would come out with two carriage returns.
        for (const char c : text)
            out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        text = out;
    }
    return files;
}

void WriteFolder(const std::filesystem::path& folder, const TFiles& files)
{
    std::filesystem::create_directories(folder);
    for (const auto& [name, text] : files) {
        // Binary mode keeps the bytes as given, so that a prepared CRLF or a Latin-1 byte reaches
        // the reader unchanged on any platform.
        std::ofstream out(folder / name, std::ios::binary);
        out << text;
    }
}

// folderInside is put in front of the name as it is, so it needs its own trailing slash: "feed/"
// and "stops.txt" give "feed/stops.txt".
void WriteZip(const std::filesystem::path& zipPath, const TFiles& files, const std::string& folderInside)
{
    int error = 0;
    zip_t* zip = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip)
        throw std::runtime_error("zip_open failed");
    for (const auto& [name, text] : files) {
        // The last argument 0 leaves the buffer with the caller. libzip reads it only in
        // zip_close, so the texts must stay alive and unchanged until then; they do, as they
        // belong to the caller's map.
        zip_source_t* source = zip_source_buffer(zip, text.data(), text.size(), 0);
        if (!source || zip_file_add(zip, (folderInside + name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // A successful zip_file_add takes over the source, but after a failure it still
            // belongs to this function. Freeing a null source does nothing, so both failures can
            // share this branch.
            zip_source_free(source);
            zip_discard(zip);
            throw std::runtime_error("zip_file_add failed");
        }
    }
    if (zip_close(zip) != 0) {
        // A failed zip_close leaves the archive open, so it has to be discarded to release it.
        zip_discard(zip);
        throw std::runtime_error("zip_close failed");
    }
}

TCityModel ReadFeedFiles(const TFiles& files, TReadOptions options, TImportReport& report,
    std::vector<std::string>& warnings)
{
    kestrova::test::TempFolder feed;
    WriteFolder(feed.Path(), files);
    // options is a copy, so a handler set by the caller is replaced for this call only. Since the
    // list belongs to the caller, warnings given before an exception can still be read after it.
    options.warn = [&warnings](const std::string& text) { warnings.push_back(text); };
    // Declared after the folder, the source is destroyed before it, also when ReadFeed throws.
    auto source = TFeedSource::Open(feed.Path().string());
    return ReadFeed(*source, options, report);
}

TImported Import(const TFiles& files, const std::string& database, const std::string& city, TReadOptions options, bool replace)
{
    TImported imported;
    // If reading throws, WriteCity is not reached and nothing is written to the database.
    const TCityModel model = ReadFeedFiles(files, std::move(options), imported.report, imported.warnings);
    TWriteOptions write;
    write.database = database;
    write.province = "Lowland";
    write.city = city;
    write.replace = replace;
    imported.result = WriteCity(write, model);
    return imported;
}

// FDal is built from FConnection, so the connection must stay declared before it in the class.
TCityView::TCityView(const std::string& database, std::int32_t cid)
    : FConnection(TDbConnection::Open(database)), FDal(FConnection), FCid(cid)
{
    FDal.CityID = cid;
}

std::vector<std::string> TCityView::Stops(const std::string& line, bool back)
{
    std::vector<std::string> names;
    const TBusLineList lines = FDal.GetLine(line);
    // A count other than one comes back as text, such as "<0 lines named 7>", so a comparison
    // fails with the cause in its output. An empty list therefore means that the line exists but
    // has no stops in that direction.
    if (lines.Count() != 1)
        return {"<" + std::to_string(lines.Count()) + " lines named " + line + ">"};
    for (const TStation& stop : back ? lines.GetItem(0)->BackLine : lines.GetItem(0)->GoLine)
        names.push_back(stop.Name);
    return names;
}

std::vector<std::string> TCityView::LinesAt(const std::string& station)
{
    std::vector<std::string> names;
    // Names keep the order in which the store returns them, so a test that compares whole lists
    // also checks the sorting.
    for (const TBusLine& line : FDal.GetStationLine(station))
        names.push_back(line.Name);
    return names;
}

std::vector<std::string> TCityView::Stations()
{
    std::vector<std::string> names;
    for (const TStation& stop : FDal.SearchStation(""))
        names.push_back(stop.Name);
    return names;
}

std::vector<std::string> TCityView::Search(const std::string& key)
{
    std::vector<std::string> names;
    for (const TStation& stop : FDal.SearchStation(key))
        names.push_back(stop.Name);
    return names;
}

std::string TCityView::Letter(const std::string& station)
{
    return FDal.GetStationFromName(station).Letter;
}

std::vector<std::string> TCityView::Areas()
{
    std::vector<std::string> names;
    for (const TArea& area : FDal.GetArea(FCid))
        names.push_back(area.Name);
    return names;
}

std::vector<std::string> TCityView::LinesOfArea(const std::string& area)
{
    std::vector<std::string> names;
    for (const TBusLine& line : FDal.GetLineFromArea(area))
        names.push_back(line.Name);
    return names;
}

std::string TCityView::Remark(const std::string& line)
{
    const TBusLineList lines = FDal.GetLine(line);
    // An unknown line and a line without a remark both give an empty string; with several lines of
    // that name the first one counts.
    return lines.Count() ? lines.GetItem(0)->Info : "";
}

std::vector<std::string> TCityView::DirectLines(const std::string& from, const std::string& to)
{
    std::vector<std::string> names;
    for (const TBusLine& line : FDal.SearchHC1(from, to))
        names.push_back(line.Name);
    return names;
}

std::vector<std::string> TCityView::Changes(const std::string& from, const std::string& to)
{
    std::vector<std::string> plans;
    for (const THCInfo& plan : FDal.SearchHC2(from, to))
        plans.push_back(plan.StartLine.Name + " @ " + plan.HCStation.Name + " > " + plan.EndLine.Name);
    return plans;
}

} // namespace kestrova::import::test
