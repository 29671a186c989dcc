#pragma once

#include <compare>
#include <cstddef>
#include <functional>
#include <type_traits>

namespace kestrova {

// A number that says what it numbers: a row of one table cannot be passed
// where a row of another belongs, nor a plain integer where either does.
// It is made only explicitly and read back with Value(); it has the size and
// layout of the integer it wraps, so tables of them cost what tables of
// integers cost.
template <typename Tag, typename T>
class TStrongIndex {
public:
    using TValue = T;

    constexpr TStrongIndex() = default;
    constexpr explicit TStrongIndex(T value)
        : FValue(value)
    {
    }

    [[nodiscard]] constexpr T Value() const { return FValue; }
    constexpr auto operator<=>(const TStrongIndex&) const = default;

private:
    T FValue{};
};

} // namespace kestrova

template <typename Tag, typename T>
struct std::hash<kestrova::TStrongIndex<Tag, T>> {
    std::size_t operator()(const kestrova::TStrongIndex<Tag, T>& index) const noexcept
    {
        return std::hash<T>{}(index.Value());
    }
};
