#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <imgui.h>

namespace hmi {

// Everything a face painter reads, as bytes: two faces with equal keys are the same picture,
// only placed elsewhere. Only scalars go in, never structs, so no padding byte takes part.
class FaceKey {
public:
  template <typename T>
    requires std::is_arithmetic_v<T>
  FaceKey& Add(T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    bytes_.append(bytes, sizeof(T));
    return *this;
  }
  FaceKey& Add(ImVec2 value) { return Add(value.x).Add(value.y); }
  FaceKey& Add(std::string_view text) {
    Add(text.size());
    bytes_.append(text);
    return *this;
  }
  FaceKey& Add(const char* text) { return Add(std::string_view(text)); }

  void Clear() { bytes_.clear(); }
  const std::string& bytes() const { return bytes_; }

private:
  std::string bytes_;
};

// The draw output of each widget's face, kept from the frame that painted it and copied into
// later frames while the face's key stays the same: a page of thousands of unchanged widgets
// is mostly copied, not tessellated again. The draw list settings, the shared drawing data and
// the text atlas's glyphs take part in every key, so a changed font, theme tessellation or bake
// paints again. GUI thread only.
class FaceCache {
public:
  FaceCache();
  ~FaceCache();
  FaceCache(const FaceCache&) = delete;
  FaceCache& operator=(const FaceCache&) = delete;

  // The key of the next face to draw, emptied.
  FaceKey& StartKey() {
    key_.Clear();
    return key_;
  }

  // Draws the face of widget `id` whose rectangle begins at `origin`, keyed by what was added to
  // StartKey(): copied from the cache when the key is the one recorded, otherwise `paint(list)`
  // draws it, recorded for the next frames.
  template <typename Paint>
  void Draw(ImDrawList& list, int id, ImVec2 origin, Paint&& paint) {
    if (id < 0 || id >= kMaxCachedId) {
      paint(list);
      return;
    }
    AddSurroundings(list);
    if (Replay(list, id, origin)) return;
    ImDrawList& scratch = BeginRecording(list);
    paint(scratch);
    if (!EndRecording(list, id, origin)) paint(list);
  }

  // Once per frame: forgets the faces of widgets not drawn for a while.
  void NextFrame();
  // Faces kept.
  std::size_t size() const;

private:
  struct Command {
    ImVec4 clip;  // as recorded, at `Entry::origin`
    bool clipped = false;
    ImTextureID texture = nullptr;
    unsigned vtx_begin = 0;
    unsigned vtx_count = 0;
    unsigned idx_begin = 0;
    unsigned idx_count = 0;
    // The first vertex's index in the list the indices were last written for.
    unsigned index_base = 0;
  };
  // Vertices and indices are kept as last copied: a widget that stays in place and is drawn in
  // the same order as before is copied without touching a vertex.
  struct Entry {
    std::string key;
    ImVec2 origin;
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<Command> commands;
    std::uint64_t drawn_in_frame = 0;
  };

  void AddSurroundings(const ImDrawList& list);
  bool Replay(ImDrawList& list, int id, ImVec2 origin);
  ImDrawList& BeginRecording(const ImDrawList& list);
  bool EndRecording(ImDrawList& list, int id, ImVec2 origin);
  static void Copy(ImDrawList& list, Entry& entry, ImVec2 origin);

  // Widget ids are handed out densely, so they index the entries; a widget with a larger id is
  // painted every frame.
  static constexpr int kMaxCachedId = 1 << 16;
  std::vector<Entry> entries_;
  ImDrawList scratch_;
  FaceKey key_;
  std::uint64_t frame_ = 0;
};

}  // namespace hmi
