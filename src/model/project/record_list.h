#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "model/project/shared_records.h"

// A record collection of the live model that remembers which blocks of records were reached
// for writing since the edit history last shared it, so a transaction copies and compares only
// those. Reading is free: iteration always hands out const records, and code that changes
// records reaches them through the writing members, each of which marks what it may change.
template <typename Record>
class RecordList {
public:
    static constexpr std::size_t kBlockSize = SharedRecords<Record>::kBlockSize;

    using value_type = Record;
    using size_type = std::size_t;
    using const_iterator = typename std::vector<Record>::const_iterator;
    using iterator = const_iterator;
    using const_reverse_iterator = typename std::vector<Record>::const_reverse_iterator;

    RecordList() = default;
    RecordList(std::initializer_list<Record> records) : records_(records) { MarkAll(); }
    RecordList(const RecordList& other) : records_(other.records_) { MarkAll(); }
    RecordList& operator=(const RecordList& other) { return *this = other.records_; }
    RecordList& operator=(const std::vector<Record>& records) {
        records_ = records;
        MarkAll();
        return *this;
    }
    RecordList& operator=(std::vector<Record>&& records) {
        records_ = std::move(records);
        MarkAll();
        return *this;
    }
    RecordList& operator=(std::initializer_list<Record> records) { return *this = std::vector<Record>(records); }

    // ---- Reading ----
    const std::vector<Record>& Records() const { return records_; }
    operator const std::vector<Record>&() const { return records_; }
    const Record* data() const { return records_.data(); }
    std::size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const Record& operator[](std::size_t i) const { return records_[i]; }
    const Record& at(std::size_t i) const { return records_.at(i); }
    const Record& front() const { return records_.front(); }
    const Record& back() const { return records_.back(); }
    const_iterator begin() const { return records_.begin(); }
    const_iterator end() const { return records_.end(); }
    const_iterator cbegin() const { return records_.begin(); }
    const_iterator cend() const { return records_.end(); }
    const_reverse_iterator rbegin() const { return records_.rbegin(); }
    const_reverse_iterator rend() const { return records_.rend(); }

    template <typename Predicate>
    const Record* FindIf(Predicate predicate) const {
        const auto found = std::find_if(records_.begin(), records_.end(), predicate);
        return found == records_.end() ? nullptr : &*found;
    }

    bool operator==(const RecordList& other) const { return records_ == other.records_; }
    friend bool operator==(const RecordList& list, const std::vector<Record>& records) {
        return list.records_ == records;
    }

    // ---- Writing: each member marks the records it hands out or moves ----
    Record& operator[](std::size_t i) {
        MarkBlock(i / kBlockSize);
        return records_[i];
    }
    Record& at(std::size_t i) {
        Record& record = records_.at(i);
        MarkBlock(i / kBlockSize);
        return record;
    }
    Record& front() { return (*this)[0]; }
    Record& back() { return (*this)[records_.size() - 1]; }
    // The record an iterator of this list points at.
    Record& Mutable(const_iterator position) { return (*this)[Position(position)]; }
    // The first record the predicate accepts, marked, or null.
    template <typename Predicate>
    Record* FindIf(Predicate predicate) {
        const auto found = std::find_if(records_.cbegin(), records_.cend(), predicate);
        return found == records_.cend() ? nullptr : &Mutable(found);
    }
    // Calls change(record) on every record the predicate accepts, marking only those; returns
    // how many it changed.
    template <typename Predicate, typename Change>
    std::size_t UpdateIf(Predicate predicate, Change change) {
        std::size_t count = 0;
        for (std::size_t i = 0; i < records_.size(); ++i) {
            if (!predicate(std::as_const(records_[i]))) continue;
            change((*this)[i]);
            ++count;
        }
        return count;
    }
    // The whole list, for code that reorders or rewrites it.
    std::vector<Record>& MutableAll() {
        MarkAll();
        return records_;
    }

    void push_back(const Record& record) { emplace_back(record); }
    void push_back(Record&& record) { emplace_back(std::move(record)); }
    template <typename... Args>
    Record& emplace_back(Args&&... args) {
        Record& record = records_.emplace_back(std::forward<Args>(args)...);
        MarkFrom(records_.size() - 1);
        return record;
    }
    void pop_back() {
        records_.pop_back();
        MarkFrom(records_.size());
    }
    const_iterator insert(const_iterator position, const Record& record) {
        MarkFrom(Position(position));
        return records_.insert(position, record);
    }
    template <typename InputIt>
    const_iterator insert(const_iterator position, InputIt first, InputIt last) {
        MarkFrom(Position(position));
        return records_.insert(position, first, last);
    }
    const_iterator erase(const_iterator position) {
        MarkFrom(Position(position));
        return records_.erase(position);
    }
    const_iterator erase(const_iterator first, const_iterator last) {
        MarkFrom(Position(first));
        return records_.erase(first, last);
    }
    template <typename Predicate>
    std::size_t EraseIf(Predicate predicate) {
        const auto first = std::find_if(records_.cbegin(), records_.cend(), predicate);
        if (first == records_.cend()) return 0;
        MarkFrom(Position(first));
        return std::erase_if(records_, predicate);
    }
    void clear() {
        records_.clear();
        MarkAll();
    }
    void resize(std::size_t count) {
        MarkFrom(std::min(count, records_.size()));
        records_.resize(count);
    }
    void reserve(std::size_t count) { records_.reserve(count); }

    // ---- Tracking, for the edit history ----
    bool Touched(std::size_t block) const {
        return block >= touched_from_ || (block < touched_.size() && touched_[block]);
    }
    bool AnyTouched() const { return touched_from_ != kNone || !touched_.empty(); }
    void ClearTouched() {
        touched_.clear();
        touched_from_ = kNone;
    }
    // Calls visit(first, count) for each touched block of records.
    template <typename Visit>
    void ForEachTouchedBlock(Visit visit) const {
        for (std::size_t first = 0; first < records_.size(); first += kBlockSize) {
            if (Touched(first / kBlockSize)) visit(first, std::min(kBlockSize, records_.size() - first));
        }
    }

private:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    std::size_t Position(const_iterator position) const {
        return static_cast<std::size_t>(position - records_.cbegin());
    }
    void MarkBlock(std::size_t block) {
        if (block >= touched_from_) return;
        if (block >= touched_.size()) touched_.resize(block + 1, false);
        touched_[block] = true;
    }
    // Every block from the one holding record `first` to the end.
    void MarkFrom(std::size_t first) { touched_from_ = std::min(touched_from_, first / kBlockSize); }
    void MarkAll() { touched_from_ = 0; }

    std::vector<Record> records_;
    std::vector<bool> touched_;
    std::size_t touched_from_ = kNone;
};
