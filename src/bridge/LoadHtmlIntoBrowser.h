#pragma once

#include <string_view>

class QWebEngineView;

namespace kestrova {

// Makes the view's document exactly these page bytes (UTF-8, no byte-order
// mark). The load is started and the call returns; of several loads into
// one view the last one started is what the view shows.
void LoadHtmlIntoBrowser(QWebEngineView& browser, std::string_view page);

} // namespace kestrova
