#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace kestrova {

// Cleans the free-text remark of a line before it is shown: "&lt;" becomes
// "<", and a stray advertising run (",查*公*交*上*8*6*8*4*公*交*网") is removed.
// The compiled patterns are immutable and shared by every thread.
class TRemarkCleaner {
public:
    static const TRemarkCleaner& Instance();
    [[nodiscard]] std::string Clean(std::string_view remark) const;

    ~TRemarkCleaner();
    TRemarkCleaner(const TRemarkCleaner&) = delete;
    TRemarkCleaner& operator=(const TRemarkCleaner&) = delete;

private:
    TRemarkCleaner();
    class TPattern;
    std::unique_ptr<TPattern> FEscapedLess;
    std::unique_ptr<TPattern> FAdvert;
};

} // namespace kestrova
