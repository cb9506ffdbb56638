/*
 * Turns one character into a grey coverage bitmap with FreeType, trying a list of font files in
 * order. Open loads a file when a search first reaches it and remembers failure as well as
 * success, so a bad file is not opened again. The order decides which font draws a character, and
 * the first face that opens sets the scale for all of them. Lookups change this cache, so even Has
 * is not a read-only call.
 */
#include "window/kept_character_faces.h"

#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

struct KeptCharacterFaces::Faces {
    FT_Library library = nullptr;
    std::vector<std::filesystem::path> files;
    // One per file, opened when first needed; null when it could not be.
    std::vector<FT_Face> opened;
    std::vector<bool> tried;
    // The em, in pixels, of a text one pixel high.
    std::optional<float> em_per_pixel;

    FT_Face Open(std::size_t index) {
        if (!tried[index]) {
            tried[index] = true;
            FT_Face face = nullptr;
            if (library != nullptr && FT_New_Face(library, files[index].c_str(), 0, &face) == 0) {
                if (FT_IS_SCALABLE(face))
                    opened[index] = face;
                else
                    FT_Done_Face(face);
            }
        }
        return opened[index];
    }

    // The em of the first font that opens, so a text keeps the height the interface font gives it.
    float EmPerPixel() {
        if (!em_per_pixel) {
            // This 1.0 stays when no file opens or the first face has no positive height. With
            // ascender 900, descender -300 and 1000 units per em the ratio is 1000 / 1200, so text
            // 18 pixels high gets an em of 15.
            em_per_pixel = 1.0f;
            for (std::size_t index = 0; index < files.size(); ++index) {
                const FT_Face face = Open(index);
                if (face == nullptr) continue;
                const float height = static_cast<float>(face->ascender - face->descender);
                if (height > 0.0f) em_per_pixel = static_cast<float>(face->units_per_EM) / height;
                break;
            }
        }
        return *em_per_pixel;
    }
};

KeptCharacterFaces::KeptCharacterFaces(std::span<const std::filesystem::path> files) : faces_(new Faces) {
    faces_->files.assign(files.begin(), files.end());
    faces_->opened.assign(files.size(), nullptr);
    faces_->tried.assign(files.size(), false);
    // With a null library Open yields null for every file, so lookups find nothing.
    if (FT_Init_FreeType(&faces_->library) != 0) faces_->library = nullptr;
}

KeptCharacterFaces::~KeptCharacterFaces() {
    // Faces go first, since closing the library would destroy them too.
    for (FT_Face face : faces_->opened)
        if (face != nullptr) FT_Done_Face(face);
    if (faces_->library != nullptr) FT_Done_FreeType(faces_->library);
}

std::optional<KeptGlyph> KeptCharacterFaces::Rasterize(char32_t character, float pixels) {
    if (!(pixels > 0.0f) || pixels > 1024.0f) return std::nullopt;
    const float em = pixels * faces_->EmPerPixel();
    for (std::size_t index = 0; index < faces_->files.size(); ++index) {
        const FT_Face face = faces_->Open(index);
        if (face == nullptr || FT_Get_Char_Index(face, character) == 0) continue;
        // The size is in 1/64 point, and at 72 dpi a point is a pixel: an em of 15 becomes 960.
        if (FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * 64.0f)), 72, 72) != 0) continue;
        if (FT_Load_Char(face, character, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // Grey coverage only: a colour or one-bit bitmap is no glyph the coverage atlas can hold.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) continue;
        KeptGlyph glyph;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        glyph.advance = std::round(static_cast<float>(slot->advance.x) / 64.0f);
        glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.height));
        // Copied row by row because the bitmap's pitch may exceed its width, while coverage is
        // packed.
        for (int row = 0; row < glyph.height; ++row)
            std::memcpy(glyph.coverage.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(glyph.width),
                        bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch,
                        static_cast<std::size_t>(glyph.width));
        return glyph;
    }
    return std::nullopt;
}

// True means only that some font maps the character; Rasterize can still refuse it over size,
// loading or pixel mode.
bool KeptCharacterFaces::Has(char32_t character) {
    for (std::size_t index = 0; index < faces_->files.size(); ++index) {
        const FT_Face face = faces_->Open(index);
        if (face != nullptr && FT_Get_Char_Index(face, character) != 0) return true;
    }
    return false;
}

KeptCharacterFaces& KeptCharacterFaces::Installed() {
    static KeptCharacterFaces faces(kKeptCharacterFontFiles);
    return faces;
}
