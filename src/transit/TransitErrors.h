#pragma once

#include "base/DatabaseError.h"

#include <stdexcept>
#include <string>

namespace kestrova {

// A text that should hold a whole number does not.
class EConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kestrova
