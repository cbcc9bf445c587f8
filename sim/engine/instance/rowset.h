#pragma once
// Row numbers of one table as a set that costs at most two bytes a row: the
// numbers fall in blocks of 65,536, each block a sorted list of the low
// halves, or a bitmap of 8 KiB once the list would be larger. A statement
// that locks or records a million rows keeps a couple of megabytes, not an
// entry of a tree per row.

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vnsim {

class RowSet {
public:
    RowSet() = default;
    RowSet(RowSet &&o) noexcept : blocks_(std::move(o.blocks_)), count_(o.count_) { o.clear(); }
    RowSet &operator=(RowSet &&o) noexcept
    {
        if (this != &o) {
            blocks_ = std::move(o.blocks_);
            count_ = o.count_;
            last_ = nullptr;
            o.clear();
        }
        return *this;
    }
    RowSet(const RowSet &) = delete;
    RowSet &operator=(const RowSet &) = delete;

    bool contains(int64_t row) const
    {
        const Block *b = find(row >> kShift);
        return b && b->has(uint16_t(row & kMask));
    }
    // True when the row was not there before.
    bool insert(int64_t row)
    {
        Block &b = block(row >> kShift);
        if (!b.add(uint16_t(row & kMask)))
            return false;
        ++count_;
        return true;
    }
    // True when the row was there.
    bool erase(int64_t row)
    {
        auto it = blocks_.find(row >> kShift);
        if (it == blocks_.end() || !it->second.remove(uint16_t(row & kMask)))
            return false;
        if (it->second.count == 0) {
            if (last_ == &it->second)
                last_ = nullptr;
            blocks_.erase(it);
        }
        --count_;
        return true;
    }
    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    void clear()
    {
        blocks_.clear();
        last_ = nullptr;
        lastKey_ = 0;
        count_ = 0;
    }

private:
    static constexpr int kShift = 16;
    static constexpr int64_t kMask = (int64_t(1) << kShift) - 1;
    // A sorted list up to this many entries (as many bytes as the bitmap).
    static constexpr size_t kListMost = 4096;

    struct Block {
        std::vector<uint16_t> list;
        std::unique_ptr<uint64_t[]> bits; // 1,024 words once the list is too long
        size_t count = 0;

        bool has(uint16_t low) const
        {
            if (bits)
                return (bits[low >> 6] >> (low & 63)) & 1;
            return std::binary_search(list.begin(), list.end(), low);
        }
        bool add(uint16_t low)
        {
            if (bits) {
                uint64_t &w = bits[low >> 6];
                const uint64_t m = uint64_t(1) << (low & 63);
                if (w & m)
                    return false;
                w |= m;
                ++count;
                return true;
            }
            // Rows mostly come in order: the end first.
            if (list.empty() || list.back() < low) {
                if (list.size() < kListMost) {
                    list.push_back(low);
                    ++count;
                    return true;
                }
            } else {
                auto at = std::lower_bound(list.begin(), list.end(), low);
                if (at != list.end() && *at == low)
                    return false;
                if (list.size() < kListMost) {
                    list.insert(at, low);
                    ++count;
                    return true;
                }
            }
            bits.reset(new uint64_t[1024]());
            for (uint16_t v : list)
                bits[v >> 6] |= uint64_t(1) << (v & 63);
            std::vector<uint16_t>().swap(list);
            return add(low);
        }
        bool remove(uint16_t low)
        {
            if (bits) {
                uint64_t &w = bits[low >> 6];
                const uint64_t m = uint64_t(1) << (low & 63);
                if (!(w & m))
                    return false;
                w &= ~m;
                --count;
                return true;
            }
            auto at = std::lower_bound(list.begin(), list.end(), low);
            if (at == list.end() || *at != low)
                return false;
            list.erase(at);
            --count;
            return true;
        }
    };

    const Block *find(int64_t key) const
    {
        if (last_ && lastKey_ == key)
            return last_;
        auto it = blocks_.find(key);
        if (it == blocks_.end())
            return nullptr;
        last_ = const_cast<Block *>(&it->second);
        lastKey_ = key;
        return last_;
    }
    Block &block(int64_t key)
    {
        if (last_ && lastKey_ == key)
            return *last_;
        last_ = &blocks_[key];
        lastKey_ = key;
        return *last_;
    }

    std::map<int64_t, Block> blocks_;
    // The block used last: a statement's rows mostly fall in one block after
    // another.
    mutable Block *last_ = nullptr;
    mutable int64_t lastKey_ = 0;
    size_t count_ = 0;
};

// Row sets by table (store name).
class TableRowSets {
public:
    bool contains(const std::string &table, int64_t row) const
    {
        auto it = sets_.find(table);
        return it != sets_.end() && it->second.contains(row);
    }
    bool insert(const std::string &table, int64_t row) { return of(table).insert(row); }
    bool erase(const std::string &table, int64_t row)
    {
        auto it = sets_.find(table);
        return it != sets_.end() && it->second.erase(row);
    }
    bool empty() const
    {
        return std::all_of(sets_.begin(), sets_.end(), [](const auto &e) { return e.second.empty(); });
    }
    void clear()
    {
        sets_.clear();
        last_ = nullptr;
    }
    void swap(TableRowSets &o) noexcept
    {
        sets_.swap(o.sets_);
        last_ = o.last_ = nullptr;
    }

private:
    RowSet &of(const std::string &table)
    {
        if (!last_ || last_->first != table)
            last_ = &*sets_.try_emplace(table).first;
        return last_->second;
    }
    std::map<std::string, RowSet, std::less<>> sets_;
    std::pair<const std::string, RowSet> *last_ = nullptr; // the table used last
};

inline void swap(TableRowSets &a, TableRowSets &b) noexcept
{
    a.swap(b);
}

} // namespace vnsim
