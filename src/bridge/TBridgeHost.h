#pragma once

#include "query/TCommand.h"

#include <string>
#include <vector>

namespace kestrova {

// What the script object needs of the main window. The window implements
// it; the bridge never sees the window itself.
class TBridgeHost {
public:
    enum class Tab { Lines, Stations, Transfers };

    virtual ~TBridgeHost() = default;
    // Runs the tab button's click handler, exactly as a click would.
    virtual void ClickTab(Tab tab) = 0;
    // The index-loaded flag of the stops or transfers view.
    virtual void SetIndexFlag(Tab tab, int value) = 0;
    // Shows the loading animation and disables the transfers view.
    virtual void ShowTripBusy() = 0;
    virtual void SetBusyCursor() = 0;
    // Starts a query worker for the command with the parameter lines, the
    // current city and DoBusEnd as its completion.
    virtual void StartQuery(TCommand command, const std::vector<std::string>& params) = 0;
    virtual void SetCity(const std::string& name) = 0;
};

} // namespace kestrova
