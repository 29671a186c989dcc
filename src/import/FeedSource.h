#pragma once

#include "import/CsvReader.h"

#include <memory>
#include <string>

namespace kestrova::import {

// A transit feed: a zip archive or a folder holding its .txt tables.
class TFeedSource {
public:
    // Fails with std::runtime_error when the path is neither a folder nor a
    // readable zip archive.
    static std::unique_ptr<TFeedSource> Open(const std::string& path);
    virtual ~TFeedSource() = default;

    // The bytes of a table such as "stops.txt", or null when the feed does
    // not have it. A zip whose tables sit in one sub-folder is accepted.
    virtual std::unique_ptr<TByteSource> Table(const std::string& name) = 0;
    // The name to show in messages, e.g. "feed.zip:stops.txt".
    [[nodiscard]] virtual std::string Describe(const std::string& name) const = 0;
};

} // namespace kestrova::import
