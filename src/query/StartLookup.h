#pragma once

#include "base/Language.h"
#include "query/TBus.h"
#include "query/TCommand.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestrova {

class TDbConnection;

// One lookup: the command, its parameter lines ("Station=文灶"), the city
// and the language of the page's fixed texts.
struct TLookup {
    TCommand Command{};
    std::vector<std::string> Params;
    std::int32_t CityID = 0;
    TLanguage Language = TLanguage::Chinese;
};

// Starts a worker for the lookup on the connection, the one way every
// caller (the desktop program, kestrova-query, the tests and benchmarks)
// starts one. Call it on the main thread. onPage receives the page, onEnd
// the worker once its thread has ended (FatalException says whether it
// failed); both run on the main thread through the dispatcher, never before
// this call has returned. The worker frees itself when it ends; the pointer
// returned only watches it.
std::weak_ptr<TBus> StartLookup(std::shared_ptr<const TDbConnection> connection, const TLookup& lookup,
                                TDoEndEvent onPage, std::function<void(TBaseThread&)> onEnd);

} // namespace kestrova
