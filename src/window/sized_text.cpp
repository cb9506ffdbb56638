#include "window/sized_text.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "model/logging/hmi_logger.h"
#include "window/line_breaking.h"
#include "window/text_atlas.h"
#include "window/text_buckets.h"
#include "window/text_decoding.h"

namespace {

// Not owned: whoever sets it must keep it alive until another, or null, is set.
TextAtlas* g_atlas = nullptr;

// Texts already reported for characters beyond 16 bits; bounded, so a stream of changing texts
// cannot grow it without end.
constexpr std::size_t kMaxReportedTexts = 1024;

void ReportReplacedCharacters(std::string_view utf8) {
    static std::unordered_set<std::string> reported;
    // One warning per distinct text; once the set is full, nothing more is reported.
    if (reported.size() >= kMaxReportedTexts || !reported.emplace(utf8).second) return;
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Text",
                                "characters beyond U+FFFF drawn through stand-ins in text: " + std::string(utf8));
}

// A text decoded, measured per character and broken into lines at one size.
struct LaidOutText {
    // glyphs, stand_ins and advances run parallel to decoded.characters, and the lines hold index
    // ranges into them. For one character at most one of glyphs and stand_ins is set.
    DecodedText decoded;
    std::vector<const ImFontGlyph*> glyphs;     // from the bucket, or null
    std::vector<const ImFontGlyph*> stand_ins;  // from the interface font where the bucket lacks one
    std::vector<float> advances;
    std::vector<TextLine> lines;
    const ImFont* font = nullptr;
    const ImFont* interface_font = nullptr;
    float scale = 1.0f;
    float interface_scale = 1.0f;
};

const ImFont* InterfaceFont() {
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    return fonts->Fonts.empty() ? nullptr : fonts->Fonts[0];
}

// A frame lays out thousands of texts, each in five arrays: a thread keeps the arrays of the
// texts it laid out for the next ones instead of allocating them anew, unless a long text made
// them large. Leases nest, for a text laid out while another is in use.
class LaidOutLease {
public:
    LaidOutLease() {
        Pool& pool = ThreadPool();
        // Held by pointer, so that a nested lease which grows the vector does not move the text an
        // outer lease is using.
        if (pool.in_use == pool.texts.size()) pool.texts.push_back(std::make_unique<LaidOutText>());
        text_ = pool.texts[pool.in_use++].get();
    }
    ~LaidOutLease() {
        Pool& pool = ThreadPool();
        // Only a count is kept, so leases must end in the reverse order of their start, as local
        // objects do.
        --pool.in_use;
        if (text_->glyphs.capacity() > kKeptCharacters) *text_ = LaidOutText{};
    }
    LaidOutLease(const LaidOutLease&) = delete;
    LaidOutLease& operator=(const LaidOutLease&) = delete;
    LaidOutText& text() const { return *text_; }

private:
    static constexpr std::size_t kKeptCharacters = 4096;
    struct Pool {
        std::vector<std::unique_ptr<LaidOutText>> texts;
        std::size_t in_use = 0;
    };
    // Each thread has its own pool, so leasing needs no lock.
    static Pool& ThreadPool() {
        thread_local Pool pool;
        return pool;
    }
    LaidOutText* text_ = nullptr;
};

// The result lives in the lease's arrays and must not be used after the lease ends. Every field is
// set anew here, because the arrays still hold an earlier text.
const LaidOutText& LayOut(const LaidOutLease& lease, std::string_view utf8, float pixel_size, float wrap_width) {
    LaidOutText& text = lease.text();
    DecodeForDrawing(utf8, text.decoded);
    if (text.decoded.had_out_of_range) ReportReplacedCharacters(utf8);
    const std::vector<ImWchar>& characters = text.decoded.characters;
    const int bucket = TextBucketFor(pixel_size);
    text.font = nullptr;
    text.scale = 1.0f;
    text.interface_scale = 1.0f;
    if (g_atlas != nullptr) {
        g_atlas->Want(bucket, characters);
        text.font = g_atlas->Font(bucket);
    }
    // Glyphs are baked at the font's own size and scaled to the wanted one: a font of 32 drawn at
    // 24 pixels gives 0.75.
    if (text.font != nullptr) text.scale = pixel_size / text.font->FontSize;
    text.interface_font = InterfaceFont();
    if (text.interface_font != nullptr) text.interface_scale = pixel_size / text.interface_font->FontSize;

    const std::size_t count = characters.size();
    text.glyphs.assign(count, nullptr);
    text.stand_ins.assign(count, nullptr);
    text.advances.assign(count, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        const ImWchar character = characters[i];
        // A line feed keeps its place in the arrays with no glyph and no width, so indices still
        // match the characters.
        if (character == u'\n') continue;
        const ImWchar shown = character == u'\t' ? u' ' : character;
        if (text.font != nullptr) text.glyphs[i] = text.font->FindGlyphNoFallback(shown);
        if (text.glyphs[i] != nullptr) {
            text.advances[i] = text.glyphs[i]->AdvanceX * text.scale;
            continue;
        }
        if (text.interface_font != nullptr) text.stand_ins[i] = text.interface_font->FindGlyph(shown);
        // With no glyph in either font the character leaves a gap of half the size, 10 pixels at
        // size 20.
        text.advances[i] =
            text.stand_ins[i] != nullptr ? text.stand_ins[i]->AdvanceX * text.interface_scale : pixel_size * 0.5f;
    }
    BreakLines(characters, text.advances, wrap_width, text.lines);
    return text;
}

// One pass over the laid-out glyphs of one texture: the bucket's, or the interface font's.
void EmitGlyphs(ImDrawList& list, const LaidOutText& text, ImVec2 position, float line_height, ImU32 color,
                bool stand_ins) {
    const std::vector<const ImFontGlyph*>& source = stand_ins ? text.stand_ins : text.glyphs;
    const float scale = stand_ins ? text.interface_scale : text.scale;
    const ImVec4 clip = list._ClipRectStack.empty() ? ImVec4(-1e9f, -1e9f, 1e9f, 1e9f) : list._ClipRectStack.back();
    bool pushed = false;
    float y = position.y;
    for (const TextLine& line : text.lines) {
        float x = position.x;
        // Lines wholly above or below the clip are passed over, but y still moves on below so
        // later lines keep their place.
        if (y < clip.w && y + line_height > clip.y) {
            for (std::size_t i = line.begin; i < line.end; ++i) {
                const ImFontGlyph* glyph = source[i];
                if (glyph != nullptr && glyph->Visible) {
                    const ImVec2 a(x + glyph->X0 * scale, y + glyph->Y0 * scale);
                    const ImVec2 b(x + glyph->X1 * scale, y + glyph->Y1 * scale);
                    if (b.x > clip.x && a.x < clip.z) {
                        // The texture is pushed at the first glyph really drawn, so a pass with
                        // nothing to show leaves the draw list untouched.
                        if (!pushed) {
                            const ImFont* font = stand_ins ? text.interface_font : text.font;
                            list.PushTextureID(font->ContainerAtlas->TexID);
                            pushed = true;
                        }
                        // Six indices and four vertices make the one quad that PrimRectUV writes;
                        // the reservation must match it.
                        list.PrimReserve(6, 4);
                        list.PrimRectUV(a, b, ImVec2(glyph->U0, glyph->V0), ImVec2(glyph->U1, glyph->V1), color);
                    }
                }
                // Advances for characters of the other pass too, which is what makes the two
                // passes interlock into one line.
                x += text.advances[i];
            }
        }
        y += line_height;
    }
    if (pushed) list.PopTextureID();
}

// As wide as the widest line and one pixel_size high per line: three lines at size 20 are 60 high.
ImVec2 SizeOf(const LaidOutText& text, float pixel_size) {
    float width = 0.0f;
    for (const TextLine& line : text.lines) width = std::max(width, line.width);
    return ImVec2(width, pixel_size * static_cast<float>(text.lines.size()));
}

// Whether every glyph quad of the text at position lies within min..max.
bool GlyphsWithin(const LaidOutText& text, ImVec2 position, float line_height, ImVec2 min, ImVec2 max) {
    // Walks the text just as EmitGlyphs does. The positions, scales and line height must stay the
    // same in both, or the clipping decision in DrawPlacedSizedText no longer fits what is drawn.
    float y = position.y;
    for (const TextLine& line : text.lines) {
        float x = position.x;
        for (std::size_t i = line.begin; i < line.end; ++i) {
            const bool baked = text.glyphs[i] != nullptr;
            const ImFontGlyph* glyph = baked ? text.glyphs[i] : text.stand_ins[i];
            const float scale = baked ? text.scale : text.interface_scale;
            if (glyph != nullptr && glyph->Visible &&
                (x + glyph->X0 * scale < min.x || y + glyph->Y0 * scale < min.y || x + glyph->X1 * scale > max.x ||
                 y + glyph->Y1 * scale > max.y))
                return false;
            x += text.advances[i];
        }
        y += line_height;
    }
    return true;
}

}  // namespace

void SetTextAtlas(TextAtlas* atlas) { g_atlas = atlas; }

TextAtlas* CurrentTextAtlas() { return g_atlas; }

ImVec2 MeasureSizedText(std::string_view utf8, float pixel_size, float wrap_width) {
    const LaidOutLease lease;
    return SizeOf(LayOut(lease, utf8, pixel_size, wrap_width), pixel_size);
}

void DrawSizedText(ImDrawList& list, ImVec2 position, std::string_view utf8, float pixel_size, ImU32 color,
                   float wrap_width) {
    // Written as a negated comparison so that a size that is not a number is turned away along
    // with zero and negative ones.
    if ((color & IM_COL32_A_MASK) == 0 || !(pixel_size > 0.0f)) return;
    const LaidOutLease lease;
    const LaidOutText& text = LayOut(lease, utf8, pixel_size, wrap_width);
    EmitGlyphs(list, text, position, pixel_size, color, false);
    EmitGlyphs(list, text, position, pixel_size, color, true);
}

void DrawPlacedSizedText(ImDrawList& list, std::string_view utf8, float pixel_size, ImU32 color, ImVec2 clip_min,
                         ImVec2 clip_max, const std::function<ImVec2(ImVec2 size)>& place) {
    // On this early return `place` is not called, so callers cannot count on its side effects.
    if ((color & IM_COL32_A_MASK) == 0 || !(pixel_size > 0.0f)) return;
    const LaidOutLease lease;
    const LaidOutText& text = LayOut(lease, utf8, pixel_size, 0.0f);
    // The callback may measure or draw text itself; it then leases another entry of the pool and
    // leaves this layout intact.
    const ImVec2 position = place(SizeOf(text, pixel_size));
    // Clipping is pushed only when a visible glyph sticks out, since a changed clip rectangle
    // splits the draw list into more draw commands. When pushed, it is intersected with the clip
    // already in force.
    const bool clip = !GlyphsWithin(text, position, pixel_size, clip_min, clip_max);
    if (clip) list.PushClipRect(clip_min, clip_max, true);
    EmitGlyphs(list, text, position, pixel_size, color, false);
    EmitGlyphs(list, text, position, pixel_size, color, true);
    if (clip) list.PopClipRect();
}
