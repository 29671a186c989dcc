#pragma once

#include <stdexcept>
#include <string>

namespace kestrova {

// A failure reported by SQLite or by the access layer (missing file, table,
// column, a locked or corrupt database).
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that should hold a whole number does not.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kestrova
