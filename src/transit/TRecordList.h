/*
 * Holds records through a vector of unique_ptr, so a record keeps its address while the list grows
 * or is moved, and a reference returned by Add stays valid until the record is destroyed. Lists
 * can be moved but not copied. The iterator hides the pointers, so a range-for sees the records
 * themselves.
 */
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace kestrova {

// An ordered list that owns its records. GetItem is range-checked and yields
// nullptr instead of failing, so page code can probe neighbours freely.
template <typename T>
class TRecordList {
public:
    TRecordList() = default;
    TRecordList(const TRecordList&) = delete;
    TRecordList& operator=(const TRecordList&) = delete;
    TRecordList(TRecordList&&) noexcept = default;
    TRecordList& operator=(TRecordList&&) noexcept = default;
    // Virtual, so that a derived list can be deleted through a pointer to this class.
    virtual ~TRecordList() = default;

    T& Add(std::unique_ptr<T> record)
    {
        // The record must not be null, since the next line dereferences it.
        FItems.push_back(std::move(record));
        return *FItems.back();
    }
    T& Add() { return Add(std::make_unique<T>()); }

    [[nodiscard]] int Count() const { return static_cast<int>(FItems.size()); }
    [[nodiscard]] bool IsEmpty() const { return FItems.empty(); }

    T* GetItem(int index) const
    {
        // With three records, 0 to 2 are valid, while -1 and 3 give nullptr.
        if (index < 0 || index >= Count())
            return nullptr;
        return FItems[static_cast<std::size_t>(index)].get();
    }

    void Clear() { FItems.clear(); }

    // Range-for over the records themselves.
    class const_iterator {
    public:
        explicit const_iterator(typename std::vector<std::unique_ptr<T>>::const_iterator it) : FIt(it) {}
        // Constness stops at the pointers: a loop over a const list can still change its records.
        T& operator*() const { return **FIt; }
        T* operator->() const { return FIt->get(); }
        const_iterator& operator++()
        {
            ++FIt;
            return *this;
        }
        bool operator==(const const_iterator& other) const { return FIt == other.FIt; }
        bool operator!=(const const_iterator& other) const { return FIt != other.FIt; }

    private:
        typename std::vector<std::unique_ptr<T>>::const_iterator FIt;
    };
    const_iterator begin() const { return const_iterator(FItems.begin()); }
    const_iterator end() const { return const_iterator(FItems.end()); }

private:
    std::vector<std::unique_ptr<T>> FItems;
};

} // namespace kestrova
