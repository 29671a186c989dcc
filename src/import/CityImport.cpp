/*
 * Carries one import through opening the feed, a trial of the write, the reading and the writing,
 * and fills a single outcome on the way.
 */
#include "import/CityImport.h"

#include "base/AppPath.h"
#include "import/FeedSource.h"
#include "import/GtfsReader.h"
#include "import/TUserDatabaseCopy.h"

#include <filesystem>
#include <optional>

namespace kestrova::import {

TImportOutcome ImportCity(const std::string& feed, TWriteOptions write, const TReadOptions& read,
    const std::function<void(TImportStep)>& step)
{
    std::optional<TUserDatabaseCopy> userCopy;
    if (write.database.empty()) {
        write.database = UserDatabaseFile();
        userCopy.emplace(write.database, ShippedDatabaseFile());
    }
    TImportOutcome outcome;
    const auto source = TFeedSource::Open(feed);
    // The trial comes after the user's copy is made, since it has to look into the very file that
    // WriteCity will use.
    CheckCanWrite(write);
    if (step)
        step(TImportStep::Reading);
    outcome.city = ReadFeed(*source, read, outcome.report);
    if (step)
        step(TImportStep::Writing);
    outcome.result = WriteCity(write, outcome.city, read.cancel);
    if (userCopy) {
        // Reached only once WriteCity has returned, so a throw in any earlier step leaves the copy
        // unkept.
        userCopy->Keep();
        // The user's database and its folder are the user's alone, also when
        // an older version made them readable to others.
        namespace fs = std::filesystem;
        // Errors end up in ec and do not fail an import whose city is already written.
        std::error_code ec;
        fs::permissions(write.database, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
        fs::permissions(fs::path(write.database).parent_path(), fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    outcome.write = std::move(write);
    return outcome;
}

} // namespace kestrova::import
