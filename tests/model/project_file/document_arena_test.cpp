#include "model/project_file/document_arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <thread>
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

TEST(DocumentArena, ScopesNestAndEachThreadHasItsOwn) {
  EXPECT_EQ(CurrentDocumentArena(), nullptr);
  DocumentArena outer;
  DocumentArena inner;
  {
    const DocumentArenaScope outer_scope(outer);
    {
      const DocumentArenaScope inner_scope(inner);
      EXPECT_EQ(CurrentDocumentArena(), &inner);
      DocumentArena* seen_by_other_thread = &inner;
      std::thread([&] { seen_by_other_thread = CurrentDocumentArena(); }).join();
      EXPECT_EQ(seen_by_other_thread, nullptr);
    }
    EXPECT_EQ(CurrentDocumentArena(), &outer);
  }
  EXPECT_EQ(CurrentDocumentArena(), nullptr);
}

// A parsed document keeps its values after the parse, after it moved and while other documents
// come and go; a value copied out of it afterwards is an ordinary heap value.
TEST(DocumentArena, ParsedDocumentOutlivesItsParseAndOtherDocuments) {
  std::vector<ParsedDocument> documents;
  for (int i = 0; i < 20; ++i) {
    documents.emplace_back("{\"name\": \"工程" + std::to_string(i) +
                           " with a text longer than the short-string buffer\", \"list\": [" +
                           std::to_string(i) + ", 2.5, {\"k\": \"v\"}]}");
    const ParsedDocument discarded("{\"other\": [\"a long text that needs memory of its own\"]}");
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(documents[i]["name"].ToString(),
              "工程" + std::to_string(i) + " with a text longer than the short-string buffer");
    EXPECT_EQ(documents[i]["list"].at(0).ToInt(), i);
    EXPECT_EQ(documents[i]["list"].at(2)["k"].ToString(), "v");
  }
  ProjectJson copy = documents.back().document.root();
  copy["added"] = "a heap value added far from any arena";
  EXPECT_EQ(FileNode(copy)["added"].ToString(), "a heap value added far from any arena");
  EXPECT_EQ(documents.back()["added"].ToString(), "");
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
// The arena's unused space is poisoned: a read just past the last parsed value is reported.
TEST(DocumentArenaDeathTest, ReadPastAParsedValueIsReported) {
  const ParsedDocument parsed("{\"name\": \"a text longer than the short-string buffer\"}");
  const auto& name = parsed.document.root()["name"].get_ref<const ProjectJsonString&>();
  const volatile char* past = name.data() + name.size() + 1;
  EXPECT_DEATH((void)*past, "AddressSanitizer");
}
#endif

}  // namespace
