#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// The installed fonts the glyph of a character past U+FFFF is looked for in, in order: the
// interface font, Noto Sans CJK (many Extension B characters), DejaVu Sans (emoji in outline).
// A font with colour bitmaps only gives no glyph here: the character is then drawn as the box.
inline const std::filesystem::path kKeptCharacterFontFiles[] = {
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
};

// One glyph as one-byte coverage, rows top to bottom, placed as the GUI library places its own:
// `left` from the pen, `top` above the baseline, `advance` to the next pen position.
struct KeptGlyph {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    float advance = 0.0f;
    std::vector<std::uint8_t> coverage;
};

// Rasterises with FreeType from the first of the font files that has the character, each opened
// when first needed. A text of `pixels` takes the height of the first file's ascent to descent,
// as the interface font is sized, and every font draws at the same em. GUI thread only.
class KeptCharacterFaces {
public:
    explicit KeptCharacterFaces(std::span<const std::filesystem::path> files);
    ~KeptCharacterFaces();
    KeptCharacterFaces(const KeptCharacterFaces&) = delete;
    KeptCharacterFaces& operator=(const KeptCharacterFaces&) = delete;

    // Nothing when no font has the character.
    std::optional<KeptGlyph> Rasterize(char32_t character, float pixels);
    // Whether a font has the character, without drawing it.
    bool Has(char32_t character);

    // The program's, over kKeptCharacterFontFiles.
    static KeptCharacterFaces& Installed();

private:
    struct Faces;
    std::unique_ptr<Faces> faces_;
};
