#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// One value of a parsed project document, in sixteen bytes: a project at the object caps holds
// millions of them. An array refers to the run of its elements. A non-empty object refers to a
// run of one more value than it has members: a header whose `elements` are the object's keys,
// then the members' values in the same order. Records of one collection mostly have the same keys
// in the same order, so objects share one run of keys wherever they can.
struct DocumentValue {
    enum class Kind : std::uint32_t {
        kObject,
        kArray,
        kString,
        // Integers that fit int64; only larger ones are kept unsigned.
        kInteger,
        kUnsigned,
        kReal,
        // A key repeated later in the same object: the later value is the one read.
        kShadowedKey,
    };

    Kind kind;
    // Bytes of a string, elements of an array, members of an object.
    std::uint32_t size;
    union {
        const DocumentValue* elements;
        const char* text;
        std::int64_t integer;
        std::uint64_t unsigned_integer;
        double real;
    };
};

static_assert(sizeof(DocumentValue) == 16);

// Whether two byte runs of `size` bytes are equal. Inline, with word loads that stay inside the
// runs: every key lookup and every record's keys compare this way, mostly texts of a few bytes.
inline bool SameBytes(const char* a, const char* b, std::size_t size) {
    const auto load8 = [](const char* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof(word));
        return word;
    };
    const auto load4 = [](const char* at) {
        std::uint32_t word;
        std::memcpy(&word, at, sizeof(word));
        return word;
    };
    if (size >= 8) {
        for (std::size_t at = 0; at + 8 < size; at += 8) {
            if (load8(a + at) != load8(b + at)) return false;
        }
        return load8(a + size - 8) == load8(b + size - 8);
    }
    if (size >= 4) return load4(a) == load4(b) && load4(a + size - 4) == load4(b + size - 4);
    for (std::size_t at = 0; at < size; ++at) {
        if (a[at] != b[at]) return false;
    }
    return true;
}

// Whether a string value, or a key, holds exactly `text`.
inline bool HoldsText(const DocumentValue& value, std::string_view text) {
    return value.size == text.size() && SameBytes(value.text, text.data(), text.size());
}
