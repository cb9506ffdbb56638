#include <algorithm>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model_test_support.h"
#include "support/counting_textures.h"
#include "support/interface_font_gui_test.h"
#include "window/font_file.h"
#include "window/kept_characters.h"
#include "window/line_breaking.h"
#include "window/project_text_usage.h"
#include "window/sized_text.h"
#include "window/text_atlas.h"
#include "window/text_buckets.h"
#include "window/text_decoding.h"
#include "window/wrapped_text.h"

namespace {

bool Holds(const std::vector<ImWchar>& characters, ImWchar character) {
    return std::find(characters.begin(), characters.end(), character) != characters.end();
}

// Each text lands in the bucket of its size: widget texts at the widget's size, the alarm table
// at its own sizes, string-table texts in the runtime language only.
TEST(ProjectTextUsage, CollectsEveryShownTextAtItsSize) {
    TestProjectModel project;
    project.widgets.clear();
    HmiWidget label;
    label.type = kHmiWidgetText;
    label.text = "主泵";
    label.font_size = 48.0f;
    label.state_count = 2;
    label.state_texts[0] = "停";
    label.state_texts[5] = "隐";  // beyond the state count: never shown
    label.text_resource_id = 7;
    project.widgets.push_back(label);
    HmiWidget alarms;
    alarms.type = kHmiWidgetAlarmBox;
    alarms.font_size = 18.0f;
    alarms.alarm_header_font_size = 12.0f;
    alarms.alarm_item_font_size = 30.0f;
    project.widgets.push_back(alarms);
    HmiAlarmRule rule;
    rule.content = "油温过高";
    project.alarms.push_back(rule);
    project.localized_texts.push_back(HmiLocalizedText{7, "main.pump", "泵站", "Pump"});
    project.runtime_language = 1;

    const TextUsage usage = CollectProjectTextUsage(project);
    const std::vector<ImWchar> at48 = usage.Characters(TextBucketFor(48.0f));
    for (const ImWchar c : {u'主', u'泵', u'停', u'P', u'u', u'm', u'p'})
        EXPECT_TRUE(Holds(at48, c)) << static_cast<int>(c);
    EXPECT_FALSE(Holds(at48, u'隐'));
    EXPECT_FALSE(Holds(at48, u'站'));  // Chinese is not the runtime language
    EXPECT_TRUE(Holds(usage.Characters(TextBucketFor(30.0f)), u'油'));
    EXPECT_TRUE(Holds(usage.Characters(TextBucketFor(30.0f)), u'7'));  // alarm counts
    EXPECT_TRUE(Holds(usage.Characters(TextBucketFor(12.0f)), u'报'));
    EXPECT_TRUE(Holds(usage.Characters(TextBucketFor(16.0f)), u'确'));  // the record button
    EXPECT_FALSE(Holds(usage.Characters(TextBucketFor(12.0f)), u'油'));
}

int LinesHolding(const std::string& needle) {
    const std::deque<std::string> recent = HmiLogger::Instance().Recent();
    return static_cast<int>(std::count_if(
        recent.begin(), recent.end(), [&](const std::string& line) { return line.find(needle) != std::string::npos; }));
}

// A headless GUI context with the interface font, and the project text atlas beside it.
class SizedTextTest : public InterfaceFontGuiTest {
protected:
    void SetUp() override {
        InterfaceFontGuiTest::SetUp();
        SetTextAtlas(&atlas_);
    }

    void TearDown() override {
        SetTextAtlas(nullptr);
        InterfaceFontGuiTest::TearDown();
    }

    // The quads of one text drawn into a fresh frame's background list.
    std::vector<ImDrawVert> DrawOnce(const std::string& text, float pixels) {
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        DrawSizedText(*list, ImVec2(100.0f, 100.0f), text, pixels, IM_COL32_WHITE);
        std::vector<ImDrawVert> vertices(list->VtxBuffer.begin(), list->VtxBuffer.end());
        ImGui::EndFrame();
        return vertices;
    }

    TextAtlas atlas_{ReadFontFile(kInterfaceFontFile)};
};

// A character first drawn stands in from the interface font for that frame, is baked after it,
// and is then drawn from its bucket scaled down to the asked size.
TEST_F(SizedTextTest, ANewCharacterIsBakedBetweenFramesAndThenDrawnFromItsBucket) {
    ASSERT_TRUE(atlas_.has_face());
    const int bucket = TextBucketFor(40.0f);
    const std::vector<ImDrawVert> first = DrawOnce("鑫", 40.0f);
    ASSERT_EQ(first.size(), 4u);  // drawn all the same, from the interface font
    EXPECT_TRUE(atlas_.HasPending());
    EXPECT_EQ(atlas_.Font(bucket), nullptr);

    EXPECT_TRUE(atlas_.BakePending());
    EXPECT_FALSE(atlas_.HasPending());
    ASSERT_NE(atlas_.Font(bucket), nullptr);
    const ImFontGlyph* glyph = atlas_.Font(bucket)->FindGlyphNoFallback(u'鑫');
    ASSERT_NE(glyph, nullptr);
    EXPECT_FLOAT_EQ(atlas_.Font(bucket)->FontSize, 48.0f);

    const std::vector<ImDrawVert> second = DrawOnce("鑫", 40.0f);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_FALSE(atlas_.HasPending());
    const float scale = 40.0f / 48.0f;
    EXPECT_NEAR(second[2].pos.x - second[0].pos.x, (glyph->X1 - glyph->X0) * scale, 0.01f);
    EXPECT_NEAR(second[2].pos.y - second[0].pos.y, (glyph->Y1 - glyph->Y0) * scale, 0.01f);
    EXPECT_FLOAT_EQ(second[0].uv.x, glyph->U0);
    EXPECT_FLOAT_EQ(second[2].uv.y, glyph->V1);

    // Another size in the same bucket needs no bake; a size in another bucket does.
    DrawOnce("鑫", 34.0f);
    EXPECT_FALSE(atlas_.HasPending());
    DrawOnce("鑫", 12.0f);
    EXPECT_TRUE(atlas_.HasPending());
}

// A placement may measure other texts while the text it places is laid out; a text long enough
// to be laid out in storage of its own may come between. The placed text is drawn the same.
TEST_F(SizedTextTest, ATextPlacedWhileOthersAreMeasuredKeepsItsOwnLayout) {
    const std::string placed = "主泵运行 A1";
    const std::string long_text(5000, 'x');
    const auto draw_placed = [&](const std::function<void()>& meanwhile) {
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        DrawPlacedSizedText(*list, placed, 20.0f, IM_COL32_WHITE, ImVec2(0.0f, 0.0f), ImVec2(400.0f, 100.0f),
                            [&](ImVec2 size) {
                                meanwhile();
                                return ImVec2(200.0f - size.x * 0.5f, 40.0f);
                            });
        std::vector<ImDrawVert> vertices(list->VtxBuffer.begin(), list->VtxBuffer.end());
        ImGui::EndFrame();
        return vertices;
    };
    const std::vector<ImDrawVert> alone = draw_placed([] {});
    ASSERT_EQ(alone.size(), 4u * 6u);  // the space draws nothing
    const std::vector<std::pair<const char*, std::function<void()>>> meanwhile = {
        {"a shorter text", [] { MeasureSizedText("停", 30.0f); }},
        {"a longer wrapped text", [] { MeasureSizedText("设备已启动。请确认后再继续操作", 12.0f, 50.0f); }},
        {"a long text", [&] { MeasureSizedText(long_text, 10.0f); }},
        {"texts drawn",
         [] { DrawSizedText(*ImGui::GetForegroundDrawList(), ImVec2(), "报警 12", 16.0f, IM_COL32_WHITE); }},
    };
    for (const auto& [name, between] : meanwhile) {
        SCOPED_TRACE(name);
        const std::vector<ImDrawVert> drawn = draw_placed(between);
        ASSERT_EQ(drawn.size(), alone.size());
        for (std::size_t i = 0; i < alone.size(); ++i) {
            EXPECT_FLOAT_EQ(drawn[i].pos.x, alone[i].pos.x);
            EXPECT_FLOAT_EQ(drawn[i].pos.y, alone[i].pos.y);
            EXPECT_FLOAT_EQ(drawn[i].uv.x, alone[i].uv.x);
        }
    }
    EXPECT_NEAR(MeasureSizedText(long_text, 10.0f).x, MeasureSizedText(std::string(50, 'x'), 10.0f).x * 100.0f, 1.0f);
}

// The atlas's textures counted, and texts baked between frames at one size.
class SizedTextBakeTest : public SizedTextTest {
protected:
    void SetUp() override {
        SizedTextTest::SetUp();
        atlas_.UseTextures(&textures);
    }
    // The counter goes before the atlas does.
    void TearDown() override {
        atlas_.UseTextures(nullptr);
        SizedTextTest::TearDown();
    }

    // Bakes `text` after a frame drew it; the texture it was baked into.
    ImTextureID BakeBetweenFrames(const std::string& text) {
        DrawOnce(text, 40.0f);
        EXPECT_TRUE(atlas_.BakePending());
        return atlas_.Font(bucket)->ContainerAtlas->TexID;
    }

    const int bucket = TextBucketFor(40.0f);
    CountingTextures textures;
};

// A bake inside a frame (a project opened from a menu) serves the rest of that frame, while the
// texture it replaced, which the frame drew with before it, lives until the frame is presented:
// the next bake between frames releases it, and only it.
TEST_F(SizedTextBakeTest, ABakeInsideAFrameKeepsWhatTheFrameDrewWithUntilTheNextBetweenFrames) {
    const ImTextureID before = BakeBetweenFrames("鑫");

    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    DrawSizedText(list, ImVec2(10.0f, 10.0f), "鑫", 40.0f, IM_COL32_WHITE);
    DrawSizedText(list, ImVec2(10.0f, 60.0f), "淼", 40.0f, IM_COL32_WHITE);
    ASSERT_TRUE(atlas_.BakePending());
    const ImTextureID after = atlas_.Font(bucket)->ContainerAtlas->TexID;
    EXPECT_NE(after, before);
    EXPECT_NE(atlas_.Font(bucket)->FindGlyphNoFallback(u'淼'), nullptr) << "the rest of the frame has it";
    EXPECT_TRUE(std::any_of(list.CmdBuffer.begin(), list.CmdBuffer.end(),
                            [&](const ImDrawCmd& command) { return command.TextureId == before; }));
    EXPECT_EQ(textures.alive.count(before), 1u) << "the frame drew with it";
    ImGui::EndFrame();

    EXPECT_FALSE(atlas_.BakePending());
    EXPECT_EQ(textures.alive.count(before), 0u);
    EXPECT_EQ(textures.alive.count(after), 1u);
}

// Two opens in one frame bake twice inside it: the frame may have drawn with the texture of each
// bake before the next, so both replaced textures live until the next bake between frames, which
// releases each of them once. Textures retired when the atlas goes are released with its own.
TEST_F(SizedTextBakeTest, TwoBakesInsideAFrameKeepBothReplacedTexturesAndReleaseEachOnce) {
    const ImTextureID first = BakeBetweenFrames("鑫");

    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    DrawSizedText(list, ImVec2(10.0f, 10.0f), "鑫淼", 40.0f, IM_COL32_WHITE);
    ASSERT_TRUE(atlas_.BakePending());
    const ImTextureID second = atlas_.Font(bucket)->ContainerAtlas->TexID;
    DrawSizedText(list, ImVec2(10.0f, 60.0f), "淼森", 40.0f, IM_COL32_WHITE);
    ASSERT_TRUE(atlas_.BakePending());
    const ImTextureID third = atlas_.Font(bucket)->ContainerAtlas->TexID;
    DrawSizedText(list, ImVec2(10.0f, 110.0f), "森", 40.0f, IM_COL32_WHITE);
    EXPECT_FALSE(atlas_.HasPending());
    for (const ImTextureID drawn : {first, second, third})
        EXPECT_TRUE(std::any_of(list.CmdBuffer.begin(), list.CmdBuffer.end(),
                                [&](const ImDrawCmd& command) { return command.TextureId == drawn; }));
    EXPECT_EQ(textures.alive, (std::set<ImTextureID>{first, second, third})) << "all the frame drew with";
    ImGui::EndFrame();

    EXPECT_FALSE(atlas_.BakePending());
    EXPECT_EQ(textures.alive, std::set<ImTextureID>{third});
    EXPECT_FALSE(atlas_.BakePending());
    EXPECT_EQ(textures.alive, std::set<ImTextureID>{third});
    EXPECT_EQ(textures.released_unknown, 0);

    {
        TextAtlas going(ReadFontFile(kInterfaceFontFile));
        going.UseTextures(&textures);
        going.Want(bucket, std::vector<ImWchar>{u'鑫'});
        ASSERT_TRUE(going.BakePending());
        ImGui::NewFrame();
        going.Want(bucket, std::vector<ImWchar>{u'淼'});
        ASSERT_TRUE(going.BakePending());
        going.Want(bucket, std::vector<ImWchar>{u'森'});
        ASSERT_TRUE(going.BakePending());
        EXPECT_EQ(textures.alive.size(), 4u);
        ImGui::EndFrame();
    }
    EXPECT_EQ(textures.alive, std::set<ImTextureID>{third}) << "the atlas gone with textures retired";
    EXPECT_EQ(textures.released_unknown, 0);
    EXPECT_EQ(textures.made, 6);
}

TEST_F(SizedTextTest, MeasuresWrappedTextWithTheLineBreakingRules) {
    const std::string text = "设备已启动。请确认";
    DrawOnce(text, 20.0f);
    atlas_.BakePending();
    const ImVec2 single = MeasureSizedText(text, 20.0f);
    EXPECT_NEAR(single.y, 20.0f, 0.01f);
    // Five characters wide: "。" would begin the second line, so "动" goes with it.
    const float five = single.x * 5.0f / 9.0f;
    const ImVec2 wrapped = MeasureSizedText(text, 20.0f, five + 0.5f);
    EXPECT_NEAR(wrapped.y, 40.0f, 0.01f);
    EXPECT_NEAR(wrapped.x, single.x * 5.0f / 9.0f, 0.5f);
}

// A character beyond 16 bits is baked into its bucket from the first installed font that has it
// (😀 from DejaVu Sans) and drawn as that glyph, one quad, never a pair of garbage glyphs; one no
// font has (U+F0001) is the interface font's box. The log names the text once however often it
// is drawn.
TEST_F(SizedTextTest, KeptCharactersDrawTheirOwnGlyphOrTheBoxAndAreLoggedOnce) {
    const std::string text = "急停\xF0\x9F\x98\x80按钮\xF3\xB0\x80\x81";
    DrawOnce(text, 24.0f);
    atlas_.BakePending();
    const ImFont* font = atlas_.Font(TextBucketFor(24.0f));
    ASSERT_NE(font, nullptr);
    const ImFontGlyph* emoji = font->FindGlyphNoFallback(static_cast<ImWchar>(*kept_characters::StandIn(0x1F600)));
    ASSERT_NE(emoji, nullptr);
    EXPECT_GT(emoji->X1 - emoji->X0, 10.0f);
    EXPECT_GT(emoji->Y1 - emoji->Y0, 10.0f);
    const ImFontGlyph* box = ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(kKeptCharacterBox);
    ASSERT_NE(box, nullptr);
    const std::vector<ImDrawVert> vertices = DrawOnce(text, 24.0f);
    // The bucket's five glyphs, then the one it lacks from the interface font.
    ASSERT_EQ(vertices.size(), 6u * 4u);
    EXPECT_FLOAT_EQ(vertices[2 * 4].uv.x, emoji->U0);
    EXPECT_FLOAT_EQ(vertices[2 * 4].uv.y, emoji->V0);
    EXPECT_FLOAT_EQ(vertices[5 * 4].uv.x, box->U0);
    EXPECT_FLOAT_EQ(vertices[5 * 4].uv.y, box->V0);
    // The glyph stands on the line as the characters around it do.
    const ImFontGlyph* stop = font->FindGlyphNoFallback(u'停');
    EXPECT_NEAR(emoji->Y1, stop->Y1, 4.0f);
    DrawOnce(text, 48.0f);
    EXPECT_EQ(LinesHolding("stand-ins in text: " + text), 1);
}

// A project that would show thousands of characters at 200 px bakes them only up to the glyph
// budget, so graphics memory stays bounded; the rest stand in from the interface font, and the
// log says so once.
TEST_F(SizedTextTest, GlyphsPastTheBudgetAreLeftToTheInterfaceFont) {
    std::vector<ImWchar> many;
    for (ImWchar c = 0x4E00; c < 0x4E00 + 3000; ++c) many.push_back(c);
    const int largest = kTextBucketCount - 1;
    atlas_.Want(largest, many);
    atlas_.Want(largest, many);
    ASSERT_TRUE(atlas_.BakePending());
    const std::size_t side = static_cast<std::size_t>(kTextBucketPixels.back()) + 2u;
    EXPECT_EQ(atlas_.GlyphCount(largest), TextAtlas::kGlyphAreaBudget / (side * side));
    EXPECT_LT(atlas_.TextureBytes(), 64u << 20);
    EXPECT_EQ(LinesHolding("glyph budget reached at 200 px"), 1);
    const ImWchar late = 0x9000;
    atlas_.Want(largest, {&late, 1});
    EXPECT_FALSE(atlas_.HasPending());
}

// The workbench's own wrapped texts, in the interface font: at every width each line fits and
// none begins with "。" or another closing mark.
TEST_F(SizedTextTest, InterfaceTextsWrapAfterTheChineseRules) {
    const std::string text =
        "每次覆盖保存前，先在工程旁的 .history 目录保留工程文件和受管图片资源。历史创建失败时不会覆盖原工程；"
        "新工程第一次保存不创建历史。关闭窗口时有未保存修改会询问。最近5个工程和停靠布局保留在本机设置中。";
    ImGui::NewFrame();
    for (float width = 90.0f; width <= 420.0f; width += 7.0f) {
        const std::string wrapped = WrapForDisplay(text, width);
        std::size_t begin = 0;
        int lines = 0;
        while (begin <= wrapped.size()) {
            std::size_t end = wrapped.find('\n', begin);
            if (end == std::string::npos) end = wrapped.size();
            const std::string line = wrapped.substr(begin, end - begin);
            const std::vector<ImWchar> characters = DecodeForDrawing(line).characters;
            ASSERT_FALSE(characters.empty()) << width;
            EXPECT_FALSE(MayNotBeginLine(characters.front())) << width << ": " << line;
            EXPECT_FALSE(MayNotEndLine(characters.back())) << width << ": " << line;
            // The library rounds measured widths up by a pixel.
            EXPECT_LE(ImGui::CalcTextSize(line.c_str()).x, width + 1.0f) << line;
            ++lines;
            begin = end + 1;
        }
        EXPECT_GT(lines, 1);
    }
    ImGui::EndFrame();
}

}  // namespace
