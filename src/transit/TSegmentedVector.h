#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kestrova {

// A sequence that grows by whole segments and never moves what it holds:
// building a city index appends tens of thousands of rows without knowing
// how many will come, and a doubling vector would copy them and fault its
// pages in again at every step.
template <typename T, std::size_t SegmentBits = 11>
class TSegmentedVector {
public:
    static constexpr std::size_t SegmentSize = std::size_t{1} << SegmentBits;

    T& push_back(const T& value)
    {
        if (FSize == FSegments.size() * SegmentSize)
            FSegments.push_back(std::make_unique<T[]>(SegmentSize));
        T& slot = FSegments.back()[FSize % SegmentSize];
        slot = value;
        ++FSize;
        return slot;
    }
    [[nodiscard]] const T& operator[](std::size_t i) const
    {
        return FSegments[i >> SegmentBits][i & (SegmentSize - 1)];
    }
    [[nodiscard]] std::size_t size() const { return FSize; }
    [[nodiscard]] std::size_t CapacityBytes() const
    {
        return FSegments.size() * SegmentSize * sizeof(T) + FSegments.capacity() * sizeof(void*);
    }

private:
    std::vector<std::unique_ptr<T[]>> FSegments;
    std::size_t FSize = 0;
};

} // namespace kestrova
