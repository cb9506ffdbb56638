// Glyphs of project texts baked per size bucket. A realistic project shows 2,000 distinct Chinese
// characters in six sizes: every one of them at 16 px (labels and alarm messages), fewer in the
// larger texts. Measured: the bake after one new character (goal under 30 ms), the graphics
// memory of the baked textures (goal under 64 MiB), and opening the project file until every
// text is drawn from baked glyphs (goal under 300 ms). The anchor is the interface font's own
// atlas (18 px, the full Chinese range), built once at every start.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <imgui.h>

#include "app/project_opener.h"
#include "app/runtime_hmi.h"
#include "comm/device_session.h"
#include "model/storage/backup_policy.h"
#include "support/interface_font_gui.h"
#include "window/font_file.h"
#include "window/interface_font.h"
#include "window/project_text_usage.h"
#include "window/sized_text.h"
#include "window/text_atlas.h"

namespace {

namespace fs = std::filesystem;

struct SizeInUse {
    float pixels;
    int characters;  // the first this many of the project's characters appear at this size
};
constexpr SizeInUse kSizesInUse[] = {{16, 2000}, {20, 1000}, {24, 400}, {32, 200}, {48, 100}, {96, 30}};
constexpr int kDistinctCharacters = 2000;
constexpr char32_t kFirstCharacter = 0x4E00;
constexpr int kCharactersPerText = 20;

std::string Utf8(char32_t code) {
    std::string text;
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
    return text;
}

// Spread over the common ideographs, as real texts are.
char32_t ProjectCharacter(int index) { return kFirstCharacter + static_cast<char32_t>(index) * 9; }

std::unique_ptr<RuntimeHmi> RealisticProject() {
    auto hmi = std::make_unique<RuntimeHmi>(hmi::CreateDeviceSession);
    hmi->widgets.clear();
    int id = 1;
    for (const SizeInUse& size : kSizesInUse) {
        for (int first = 0; first < size.characters; first += kCharactersPerText) {
            HmiWidget widget;
            widget.id = id++;
            widget.type = kHmiWidgetText;
            widget.font_size = size.pixels;
            widget.text.clear();
            for (int i = first; i < std::min(first + kCharactersPerText, size.characters); ++i)
                widget.text += Utf8(ProjectCharacter(i));
            hmi->widgets.push_back(widget);
        }
    }
    hmi->next_widget_id = id;
    return hmi;
}

void DrawEveryWidgetText(const RuntimeHmi& hmi) {
    ImGui::NewFrame();
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    for (const HmiWidget& widget : hmi.widgets)
        DrawSizedText(*list, ImVec2(widget.x, widget.y), widget.text, widget.font_size, IM_COL32_WHITE);
    ImGui::EndFrame();
}

void InterfaceFontAtlas(benchmark::State& state) {
    for (auto _ : state) {
        ImFontAtlas atlas;
        ImGuiContext* context = ImGui::CreateContext(&atlas);
        LoadInterfaceFont();
        benchmark::DoNotOptimize(atlas.Build());
        state.counters["texture_MiB"] = static_cast<double>(atlas.TexWidth) * atlas.TexHeight * 4.0 / (1 << 20);
        ImGui::DestroyContext(context);
    }
}
BENCHMARK(InterfaceFontAtlas)->Unit(benchmark::kMillisecond)->Iterations(3);

// A character typed or shown for the first time at 16 px, the bucket holding the most glyphs.
void BakeAfterOneNewCharacter(benchmark::State& state) {
    const auto hmi = RealisticProject();
    TextAtlas atlas(ReadFontFile(kInterfaceFontFile));
    CollectProjectTextUsage(*hmi).WantIn(atlas);
    atlas.BakePending();
    int next = kDistinctCharacters;
    for (auto _ : state) {
        const ImWchar fresh = static_cast<ImWchar>(ProjectCharacter(next++));
        atlas.Want(3, {&fresh, 1});
        benchmark::DoNotOptimize(atlas.BakePending());
    }
    state.counters["glyphs_16px"] = static_cast<double>(atlas.GlyphCount(3));
    state.counters["texture_MiB"] = static_cast<double>(atlas.TextureBytes()) / (1 << 20);
}
BENCHMARK(BakeAfterOneNewCharacter)->Unit(benchmark::kMillisecond);

// From the project file to a frame in which every text is drawn from baked glyphs.
void OpenProjectUntilCrisp(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / ("rididod-bench-text-" + std::to_string(::getpid()) + ".hmi");
    std::string error;
    HmiBackupPolicy no_history;
    no_history.enabled = false;
    if (!RealisticProject()->SaveProject(file, error, no_history)) {
        state.SkipWithError(error.c_str());
        return;
    }
    InterfaceFontGui gui;
    const std::vector<char> font = ReadFontFile(kInterfaceFontFile);
    bool crisp = true;
    for (auto _ : state) {
        RuntimeHmi hmi(hmi::CreateDeviceSession);
        TextAtlas atlas(font);
        SetTextAtlas(&atlas);
        if (!OpenProjectFile(hmi, file, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        CollectProjectTextUsage(hmi).WantIn(atlas);
        atlas.BakePending();
        DrawEveryWidgetText(hmi);
        // Nothing left to bake: every glyph drawn came from its bucket.
        crisp = crisp && !atlas.HasPending();
        SetTextAtlas(nullptr);
    }
    state.counters["crisp"] = crisp ? 1.0 : 0.0;
    fs::remove(file);
}
BENCHMARK(OpenProjectUntilCrisp)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
