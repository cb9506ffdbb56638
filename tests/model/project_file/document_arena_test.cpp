#include "model/project_file/document_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/project_file/document_support.h"

namespace {

bool Aligned(const void* pointer, std::size_t alignment) {
    return reinterpret_cast<std::uintptr_t>(pointer) % alignment == 0;
}

TEST(DocumentArena, AllocationsAreAlignedAndDoNotOverlap) {
    DocumentArena arena;
    struct Piece {
        unsigned char* start;
        std::size_t size;
    };
    std::vector<Piece> pieces;
    // Small and odd sizes fill blocks; the large ones get blocks of their own.
    for (const std::size_t size : {1u, 3u, 24u, 1000u, 300000u, 7u, 2000000u, 64u}) {
        for (const std::size_t alignment : {1u, 8u, 16u}) {
            auto* start = static_cast<unsigned char*>(arena.Allocate(size, alignment));
            ASSERT_TRUE(Aligned(start, alignment)) << size << " " << alignment;
            std::fill(start, start + size, static_cast<unsigned char>(pieces.size()));
            pieces.push_back({start, size});
        }
    }
    // Outgrown large buffers are given back; what is still in use keeps its bytes.
    for (Piece& p : pieces) {
        if (p.size > 1000000) {
            arena.Release(p.start, p.size);
            p.size = 0;
        }
    }
    auto* replacement = static_cast<unsigned char*>(arena.Allocate(4000000, 16));
    std::fill(replacement, replacement + 4000000, 0xee);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& p = pieces[i];
        EXPECT_EQ(std::count(p.start, p.start + p.size, static_cast<unsigned char>(i)),
                  static_cast<std::ptrdiff_t>(p.size))
            << "piece " << i << " was overwritten";
    }
}

// A parsed document keeps its values after the parse, after it moved and while other documents
// come and go; a text short enough to be kept inside a string object is no exception.
TEST(DocumentArena, ParsedDocumentOutlivesItsParseAndOtherDocuments) {
    std::vector<ParsedDocument> documents;
    for (int i = 0; i < 20; ++i) {
        documents.emplace_back("{\"name\": \"工程" + std::to_string(i) +
                               " with a text longer than the short-string buffer\", \"list\": [" + std::to_string(i) +
                               ", 2.5, {\"k\": \"v\"}]}");
        const ParsedDocument discarded("{\"other\": [\"a long text that needs memory of its own\"]}");
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(documents[i]["name"].ToString(),
                  "工程" + std::to_string(i) + " with a text longer than the short-string buffer");
        EXPECT_EQ(documents[i]["list"].at(0).ToInt(), i);
        EXPECT_EQ(documents[i]["list"].at(2)["k"].ToString(), "v");
    }
    std::vector<ParsedProjectDocument> short_texts;
    for (int i = 0; i < 20; ++i) {
        short_texts.push_back(ParseProjectDocument("{\"a\":\"" + std::to_string(i) + "\"}"));
    }
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(short_texts[i].root()["a"].ToString(), std::to_string(i));
    }
}

TEST(DocumentArena, HoldsNoMoreThanItsLimit) {
    DocumentArena arena(4u << 20);
    arena.Allocate(1000, 8);
    arena.Allocate(2u << 20, 8);
    EXPECT_THROW(arena.Allocate(2u << 20, 8), DocumentTooLarge);
    EXPECT_LE(arena.bytes_held(), 4u << 20);
}

// Millions of empty objects are refused while they are parsed, long before the tree could take
// gigabytes; a document of the same size with real content is read.
TEST(DocumentArena, ParseRefusesATreeFarLargerThanItsText) {
    std::string empties = "[{}";
    while (empties.size() < 8u << 20) empties += ",{}";
    empties += "]";
    EXPECT_THROW(ParseProjectDocument(empties), DocumentTooLarge);

    std::string texts = "[\"a text of ordinary length for an ordinary project\"";
    while (texts.size() < 8u << 20) texts += ",\"a text of ordinary length for an ordinary project\"";
    texts += "]";
    const ParsedProjectDocument parsed = ParseProjectDocument(texts);
    EXPECT_LE(parsed.bytes(), parsed.memory_limit());
    EXPECT_EQ(parsed.memory_limit(), texts.size() * kMaxDocumentBytesPerTextByte);
}

#if defined(__SANITIZE_ADDRESS__)
// The arena's unused space is poisoned: a read just past the last value handed out is reported.
TEST(DocumentArenaDeathTest, ReadPastAParsedValueIsReported) {
    DocumentArena arena;
    const auto* text = static_cast<const char*>(arena.Allocate(24, 1));
    const volatile char* past = text + 25;
    EXPECT_DEATH((void)*past, "AddressSanitizer");
}
#endif

}  // namespace
