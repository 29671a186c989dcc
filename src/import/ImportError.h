#pragma once

#include <stdexcept>

namespace kestrova::import {

// A fault that makes the city wrong: a missing table or column, a quote
// left open, a feed without any usable line. Nothing is written.
class EImportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace kestrova::import
