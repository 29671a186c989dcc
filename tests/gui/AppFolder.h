#pragma once

#include "base/AppPath.h"

#include <filesystem>
#include <string>

namespace kestrova::test {

// Fills a test's app folder with what the program ships beside itself: the
// given city database, and the built stylesheet and pictures. Files already
// there are replaced, so a test may fill the same folder again. Then it is
// the program's app folder.
inline void FillAppFolder(const std::filesystem::path& app, const std::string& database)
{
    namespace fs = std::filesystem;
    const fs::path built(KESTROVA_APP_DIR);
    fs::create_directories(app / "data");
    fs::create_directories(app / "Images");
    fs::copy_file(database, app / "data/Kestrova.db", fs::copy_options::overwrite_existing);
    fs::copy_file(built / "data/style.css", app / "data/style.css", fs::copy_options::overwrite_existing);
    fs::copy(built / "Images", app / "Images", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    SetAppPath(app.string());
}

} // namespace kestrova::test
