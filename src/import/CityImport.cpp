#include "import/CityImport.h"

#include "base/AppPath.h"
#include "import/FeedSource.h"
#include "import/GtfsReader.h"
#include "import/TUserDatabaseCopy.h"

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
    CheckCanWrite(write);
    if (step)
        step(TImportStep::Reading);
    outcome.city = ReadFeed(*source, read, outcome.report);
    if (step)
        step(TImportStep::Writing);
    outcome.result = WriteCity(write, outcome.city, read.cancel);
    if (userCopy)
        userCopy->Keep();
    outcome.write = std::move(write);
    return outcome;
}

} // namespace kestrova::import
