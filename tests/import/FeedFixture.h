#pragma once

// Tiny transit feeds written by the tests, and a view of an imported city
// through the program's own transit store.

#include "import/CityWriter.h"
#include "import/GtfsReader.h"
#include "transit/TBusDAL.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kestrova::import::test {

using TFiles = std::map<std::string, std::string>;

// A small network of two bus lines:
//   1: Alder Road - Birch Lane - Cedar Square - Dock Street, and back
//   2: Cedar Square - Elm Park - Fir Hill, and back
TFiles BaseFeed();

// The files with a byte-order mark and CRLF line ends.
TFiles WithBomAndCrlf(TFiles files);

void WriteFolder(const std::filesystem::path& folder, const TFiles& files);
void WriteZip(const std::filesystem::path& zip, const TFiles& files, const std::string& folderInside = "");

// Reads the feed (a folder written from files) into a city model; the
// warnings go to the list, in order, instead of to options.warn.
TCityModel ReadFeedFiles(const TFiles& files, TReadOptions options, TImportReport& report,
    std::vector<std::string>& warnings);

// Reads the feed (a folder written from files) and writes it as a city.
struct TImported {
    TImportReport report;
    TWriteResult result;
    std::vector<std::string> warnings;
};
TImported Import(const TFiles& files, const std::string& database, const std::string& city = "Riverton",
    TReadOptions options = {}, bool replace = false);

// The city as the program reads it.
class TCityView {
public:
    TCityView(const std::string& database, std::int32_t cid);
    std::vector<std::string> Stops(const std::string& line, bool back = false);
    std::vector<std::string> LinesAt(const std::string& station);
    std::vector<std::string> Stations();
    std::vector<std::string> Search(const std::string& key); // the stop search
    std::string Letter(const std::string& station);
    std::vector<std::string> Areas();
    std::vector<std::string> LinesOfArea(const std::string& area);
    std::string Remark(const std::string& line);
    std::vector<std::string> DirectLines(const std::string& from, const std::string& to);
    std::vector<std::string> Changes(const std::string& from, const std::string& to); // "1 @ Cedar Square > 2"

private:
    std::shared_ptr<TDbConnection> FConnection;
    TBusDAL FDal;
    std::int32_t FCid;
};

} // namespace kestrova::import::test
