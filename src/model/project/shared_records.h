#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

// An immutable list of records in fixed-size blocks behind shared pointers. A list made from
// another shares every block whose records did not change, so the edit history holds each
// unchanged record once however many steps it keeps.
template <typename Record>
class SharedRecords {
public:
    // Small enough that a one-record edit copies little, large enough that the block pointers
    // stay a small share of the records.
    static constexpr std::size_t kBlockSize = 32;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Record;
        using difference_type = std::ptrdiff_t;
        using pointer = const Record*;
        using reference = const Record&;

        const_iterator() = default;
        const_iterator(const SharedRecords* list, std::size_t position) : list_(list), position_(position) {}
        reference operator*() const { return (*list_)[position_]; }
        pointer operator->() const { return &(*list_)[position_]; }
        const_iterator& operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++position_;
            return before;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        const SharedRecords* list_ = nullptr;
        std::size_t position_ = 0;
    };

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Record& operator[](std::size_t i) const { return (*blocks_[i / kBlockSize])[i % kBlockSize]; }
    const Record& front() const { return (*this)[0]; }
    const Record& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    std::size_t BlockCount() const { return blocks_.size(); }
    // Block `b`: records b * kBlockSize on, never changed while a list holds it.
    const std::shared_ptr<const std::vector<Record>>& Block(std::size_t b) const { return blocks_[b]; }

    std::vector<Record> ToVector() const {
        std::vector<Record> records;
        records.reserve(size_);
        for (const auto& block : blocks_) records.insert(records.end(), block->begin(), block->end());
        return records;
    }

    // The records of `live`, taking each block of `reuse` whose records are all `same` as those
    // at the same positions of `live`. Returns whether any record differs from `reuse`.
    template <typename Same>
    bool Share(const std::vector<Record>& live, const SharedRecords& reuse, Same same) {
        return Share(
            live, reuse, [](std::size_t) { return true; }, same);
    }

    // The same, trusting that a block for which `may_differ(block)` is false still holds the
    // records of `reuse` when it has as many: such a block is taken without comparing.
    template <typename MayDiffer, typename Same>
    bool Share(const std::vector<Record>& live, const SharedRecords& reuse, MayDiffer may_differ, Same same) {
        blocks_.clear();
        blocks_.reserve((live.size() + kBlockSize - 1) / kBlockSize);
        size_ = live.size();
        bool changed = live.size() != reuse.size_;
        for (std::size_t first = 0; first < live.size(); first += kBlockSize) {
            const std::size_t count = std::min(kBlockSize, live.size() - first);
            const std::size_t b = first / kBlockSize;
            const auto from = live.begin() + static_cast<std::ptrdiff_t>(first);
            if (b < reuse.blocks_.size() && reuse.blocks_[b]->size() == count &&
                (!may_differ(b) ||
                 std::equal(from, from + static_cast<std::ptrdiff_t>(count), reuse.blocks_[b]->begin(), same))) {
                blocks_.push_back(reuse.blocks_[b]);
                continue;
            }
            blocks_.push_back(
                std::make_shared<const std::vector<Record>>(from, from + static_cast<std::ptrdiff_t>(count)));
            changed = true;
        }
        return changed;
    }

    // Each block already looked at by ChangeIf, with what it became: null while nothing in it
    // changed. The block itself is held too, so its address names no other block meanwhile.
    struct BlockChange {
        std::shared_ptr<const std::vector<Record>> before;
        std::shared_ptr<const std::vector<Record>> after;
    };
    using BlockChanges = std::unordered_map<const std::vector<Record>*, BlockChange>;

    // Every record for which `predicate` holds is altered by `change` in a copy of its block. A
    // block that several lists share is looked at once (`changes` remembers it) and each of them
    // takes the same copy, so the lists keep sharing it and no record is changed twice.
    template <typename Predicate, typename Change>
    void ChangeIf(BlockChanges& changes, Predicate predicate, Change change) {
        for (auto& block : blocks_) {
            const auto [seen, fresh] = changes.try_emplace(block.get(), BlockChange{block, nullptr});
            if (fresh && std::any_of(block->begin(), block->end(), predicate)) {
                auto copy = std::make_shared<std::vector<Record>>(*block);
                for (Record& record : *copy)
                    if (predicate(std::as_const(record))) change(record);
                seen->second.after = std::move(copy);
            }
            if (seen->second.after) block = seen->second.after;
        }
    }

private:
    std::vector<std::shared_ptr<const std::vector<Record>>> blocks_;
    std::size_t size_ = 0;
};
