#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The ring of the newest formatted lines for the runtime log window. Its slots are made once,
// so keeping a line never allocates while the logger's mutex is held.
class HmiRecentLines {
public:
    using Line = std::shared_ptr<const std::string>;

    explicit HmiRecentLines(std::size_t capacity) : slots_(capacity) {}

    // Keeps line; returns the oldest line when it had to make room, for release after unlocking.
    Line Push(Line line);
    // The kept lines, oldest first.
    std::vector<Line> Snapshot() const;
    // Empties the ring; returns the lines for release after unlocking.
    std::vector<Line> TakeAll();
    std::size_t size() const { return count_; }

private:
    std::vector<Line> slots_;
    std::size_t head_ = 0;  // slot of the oldest line
    std::size_t count_ = 0;
};
