#pragma once

#include <stdexcept>

namespace kestrova {

// A failure reported by SQLite or by the access layer over it (missing file,
// table, column, a locked or corrupt database). The message is SQLite's own,
// or the layer's where it says more.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kestrova
