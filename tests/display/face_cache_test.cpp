#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "display/display_state.h"
#include "display/display_test_host.h"
#include "display/displayed_project_frames.h"
#include "display/face_cache.h"
#include "display/runtime_display.h"
#include "model/records/enumerations.h"
#include "platform/large_pages.h"
#include "platform/thread_processor_time.h"
#include "support/fresh_process_death_tests.h"
#include "support/headless_gui_test.h"
#include "support/spread_widgets.h"
#include "support/window_corners.h"

namespace {

// A key holds each scalar's bytes in turn, however they are added, and grows past any first room.
TEST(FaceKeyTest, HoldsTheBytesOfWhatWasAddedInTurn) {
    hmi::FaceKey one_by_one;
    hmi::FaceKey together;
    for (int round = 0; round < 2; ++round) {
        one_by_one.Clear();
        together.Clear();
        for (int k = 0; k < 100; ++k) {
            one_by_one.Add(k).Add(2.5 * k).Add(k % 2 == 0).Add(std::uint64_t{7}).Add("文本");
            together.AddAll(k, 2.5 * k, k % 2 == 0, std::uint64_t{7}).Add(std::string_view("文本"));
        }
        std::string expected;
        for (int k = 0; k < 100; ++k) {
            const double half = 2.5 * k;
            const bool even = k % 2 == 0;
            const std::uint64_t seven = 7;
            const std::size_t length = std::strlen("文本");
            expected.append(reinterpret_cast<const char*>(&k), sizeof k);
            expected.append(reinterpret_cast<const char*>(&half), sizeof half);
            expected.append(reinterpret_cast<const char*>(&even), sizeof even);
            expected.append(reinterpret_cast<const char*>(&seven), sizeof seven);
            expected.append(reinterpret_cast<const char*>(&length), sizeof length);
            expected.append("文本");
        }
        EXPECT_EQ(one_by_one.bytes(), expected) << "round " << round;
        EXPECT_EQ(together.bytes(), expected) << "round " << round;
    }
}

// A page of every kind of widget whose face is cached, drawn by a display state that keeps its faces
// across frames and by a fresh one that paints and records every face anew; both must give the
// renderer the same triangles.
class FaceCacheTest : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        cached = MakePage();
    }
    void TearDown() override {
        cached.reset();
        HeadlessGuiTest::TearDown();
    }

    static std::unique_ptr<DisplayedProject> MakePage() {
        auto project = std::make_unique<DisplayedProject>();
        // Every face is recorded in the frame it is first drawn, however slow this run: a face left
        // to a later frame keeps a clip rectangle its copy drops, and the two are compared exactly.
        project->display.face_cache.SetRecordingBudget(std::numeric_limits<std::size_t>::max(),
                                                       std::numeric_limits<std::int64_t>::max());
        HmiProjectModel& model = project->model;
        HmiPage page;
        page.id = 1;
        page.name = "主页";
        model.pages = {page};
        AddNumberAndTextTags(model);
        const int kinds[] = {kHmiWidgetLamp,   kHmiWidgetMeter,          kHmiWidgetProgressBar,
                             kHmiWidgetButton, kHmiWidgetNumericDisplay, kHmiWidgetNumericDisplay,
                             kHmiWidgetImage,  kHmiWidgetSystemTime,     kHmiWidgetText};
        for (std::size_t k = 0; k < std::size(kinds); ++k) {
            HmiWidget widget;
            widget.id = static_cast<int>(k) + 1;
            widget.page_id = 1;
            widget.type = kinds[k];
            widget.tag_id = k == 5 ? 2 : 1;
            widget.x = 20.0f + 150.0f * static_cast<float>(k % 4);
            widget.y = 20.0f + 120.0f * static_cast<float>(k / 4);
            widget.width = 130.0f;
            widget.height = 90.0f;
            widget.minimum = 0.0;
            widget.maximum = 10.0;
            widget.text = "控件" + std::to_string(k);
            widget.follow_theme = false;
            widget.input_enabled = k == 4;
            widget.vector_symbol = k == 6 ? 5 : -1;
            widget.vector_fill = true;
            widget.clock_format = "班次";
            model.widgets.push_back(widget);
        }
        model.current_page_id = 1;
        return project;
    }

    // The canvas's triangles after one frame of `project`.
    static std::vector<DrawnCorner> Frame(DisplayedProject& project) {
        DrawRuntimePageFrame(project);
        return CornersOfWindows("/hmi_canvas");
    }

    // The cached page's next frame against a page recorded from scratch with the same records.
    void ExpectSameAsFreshPaint(const char* what) { ExpectSameAsFreshPaint(what, ExpectSameCorners); }
    template <typename Expect>
    void ExpectSameAsFreshPaint(const char* what, Expect expect) {
        const std::vector<DrawnCorner> replayed = Frame(*cached);
        auto fresh = MakePage();
        fresh->model.widgets = cached->model.widgets;
        fresh->model.tags = cached->model.tags;
        // Its frame records what the cached one copies.
        const std::vector<DrawnCorner> painted = Frame(*fresh);
        expect(replayed, painted, what);
    }

    HmiWidget& Widget(int id) { return cached->model.widgets[static_cast<std::size_t>(id - 1)]; }

    std::unique_ptr<DisplayedProject> cached;
};

// The frame that opens a page records every face it draws, and the frames after copy them.
TEST_F(FaceCacheTest, FacesAreRecordedInTheirFirstFrameAndCopiedAfter) {
    hmi::FaceCache& faces = cached->display.face_cache;
    faces.SetRecordingBudget(std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::int64_t>::max());
    const std::size_t widgets = cached->model.widgets.size();
    const std::vector<DrawnCorner> first = Frame(*cached);
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(faces.size(), widgets);
    EXPECT_EQ(faces.deferred(), 0u);
    const std::vector<DrawnCorner> second = Frame(*cached);
    EXPECT_EQ(faces.size(), widgets);
    ExpectSameCorners(second, first, "copied after recording");
    ExpectSameAsFreshPaint("unchanged");
}

// A page of more faces than a frame records draws every one of them from its first frame on, the
// ones not yet recorded painted directly, and each frame records its budget of the rest.
TEST_F(FaceCacheTest, FacesPastAFramesBudgetAreDrawnAtOnceAndRecordedInLaterFrames) {
    constexpr std::size_t kBudget = 4;
    const std::size_t widgets = cached->model.widgets.size();
    ASSERT_GT(widgets, 2 * kBudget);
    hmi::FaceCache& faces = cached->display.face_cache;
    faces.SetRecordingBudget(kBudget, std::numeric_limits<std::int64_t>::max());
    for (std::size_t frame = 1; frame <= 4; ++frame) {
        ExpectSameAsFreshPaint("while faces are recorded", ExpectSamePicture);
        const std::size_t recorded = std::min(widgets, frame * kBudget);
        EXPECT_EQ(faces.size(), recorded) << "frame " << frame;
        EXPECT_EQ(faces.deferred(), widgets - recorded) << "frame " << frame;
    }
    ExpectSameAsFreshPaint("all recorded");
    EXPECT_EQ(faces.size(), widgets);
    EXPECT_EQ(faces.deferred(), 0u);
}

// With no time to record, a frame still records its first face, so the page settles; the others
// are drawn directly meanwhile.
TEST_F(FaceCacheTest, AFrameOutOfRecordingTimeRecordsOneFaceAndDrawsTheRest) {
    const std::size_t widgets = cached->model.widgets.size();
    hmi::FaceCache& faces = cached->display.face_cache;
    faces.SetRecordingBudget(1000, 0);
    for (std::size_t frame = 1; frame <= widgets + 1; ++frame) {
        ExpectSameAsFreshPaint("while faces are recorded", ExpectSamePicture);
        const std::size_t recorded = std::min(widgets, frame);
        EXPECT_EQ(faces.size(), recorded) << "frame " << frame;
        EXPECT_EQ(faces.deferred(), widgets - recorded) << "frame " << frame;
    }
}

// Every input of a face paints it again: the cached frame after each change equals a fresh paint.
TEST_F(FaceCacheTest, EachChangeOfAFaceInputPaintsItAgain) {
    Frame(*cached);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"tag value", [&] { cached->model.tags[0].value = 7.5; }},
        {"tag validity", [&] { cached->model.tags[0].valid = false; }},
        {"text of a string tag", [&] { cached->model.tags[1].text_value = "批次B"; }},
        {"corner radius",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.corner_radius = 12.0f;
         }},
        {"border width",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.border_width = 3.0f;
         }},
        {"font size",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.font_size = 26.0f;
         }},
        {"text alignment",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.text_align = 2;
         }},
        {"foreground",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.foreground = 0xff0000ffu;
         }},
        {"fill preset",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.style = 3;
         }},
        {"face styles",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll())
                 w.button_face_style = w.data_face_style = w.meter_face_style = 16;
         }},
        {"lamp style", [&] { Widget(1).lamp_face_style = 11; }},
        {"state colours and text",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) {
                 w.state_backgrounds[1] = 0xff10a010u;
                 w.state_texts[1] = "运行";
             }
         }},
        {"meter range and digits",
         [&] {
             Widget(2).maximum = 4.0;
             Widget(3).decimal_digits = 3;
         }},
        {"arc colours",
         [&] {
             Widget(2).on_background = 0xff00ff00u;
             Widget(2).off_background = 0xff303030u;
         }},
        {"input marker", [&] { Widget(5).input_enabled = true; }},
        {"symbol, its stroke and angle",
         [&] {
             Widget(7).vector_symbol = 17;
             Widget(7).vector_stroke = 5.0f;
             Widget(7).vector_angle = 30.0f;
         }},
        {"transparent background",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.background_transparent = true;
         }},
        {"size",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.height = 60.0f;
         }},
        {"place",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.x += 33.25f;
         }},
        {"widget text",
         [&] {
             for (HmiWidget& w : cached->model.widgets.MutableAll()) w.text = "New text";
         }},
        {"lamp showing its own text",
         [&] {
             cached->model.tags[0].valid = true;
             for (std::string& text : Widget(1).state_texts) text.clear();
         }},
        {"lamp's own text", [&] { Widget(1).text = "Lamp on"; }},
    };
    hmi::FaceCache& faces = cached->display.face_cache;
    // No frame's budget runs out here, whatever else the machine runs.
    faces.SetRecordingBudget(std::numeric_limits<std::size_t>::max(), std::numeric_limits<std::int64_t>::max());
    for (const auto& [what, change] : changes) {
        change();
        ExpectSameAsFreshPaint(what);
        // On a page already shown, a changed face is recorded in the frame it changes.
        EXPECT_EQ(faces.deferred(), 0u) << what;
    }
}

// A face whose bytes still lie where the previous frame wrote them is not written again; whatever
// moves faces within the list must still give the renderer what a fresh paint gives.
TEST_F(FaceCacheTest, FacesLeftInPlaceFollowEverythingThatMovesThem) {
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"nothing changed", [] {}},
        {"first face grows", [&] { Widget(1).state_texts[1] = "很长很长的运行状态文本"; }},
        {"first face shrinks", [&] { Widget(1).state_texts[1].clear(); }},
        {"value with more digits", [&] { cached->model.tags[0].value = 1234.5; }},
        {"value back within the range", [&] { cached->model.tags[0].value = 2.0; }},
        {"first face hidden",
         [&] {
             Widget(1).display_condition_enabled = true;
             Widget(1).display_condition_tag_id = 99;
         }},
        {"first face shown again", [&] { Widget(1).display_condition_enabled = false; }},
        {"text drawn without colour", [&] { Widget(9).foreground = 0x00ffffffu; }},
        {"text coloured again", [&] { Widget(9).foreground = 0xff20c0f0u; }},
        {"order reversed",
         [&] {
             std::vector<HmiWidget>& all = cached->model.widgets.MutableAll();
             std::reverse(all.begin(), all.end());
         }},
        {"many faces added in front",
         [&] {
             std::vector<HmiWidget>& all = cached->model.widgets.MutableAll();
             std::vector<HmiWidget> more;
             for (int k = 0; k < 60; ++k) {
                 HmiWidget widget = all[static_cast<std::size_t>(k) % all.size()];
                 widget.id = 100 + k;
                 widget.y += 260.0f;
                 more.push_back(widget);
             }
             all.insert(all.begin(), more.begin(), more.end());
         }},
    };
    for (const auto& [what, change] : changes) {
        Frame(*cached);
        change();
        // Faces added are painted in their first frame, keeping clip rectangles a recording drops.
        ExpectSameAsFreshPaint(what, ExpectSamePicture);
    }
}

// Faces of widgets gone from the page are forgotten, and the room they held is reclaimed once it
// outweighs what the kept faces hold: the kept faces still draw what a fresh paint draws.
TEST_F(FaceCacheTest, FacesKeptWhileMostAreForgottenStillDrawAsPainted) {
    std::vector<HmiWidget>& all = cached->model.widgets.MutableAll();
    const std::size_t kept = all.size();
    // Drawn first, the faces to be forgotten lie before the kept ones.
    std::vector<HmiWidget> gone;
    for (int k = 0; k < 1500; ++k) {
        HmiWidget widget = all[1];  // a meter: a face of many vertices
        widget.id = 100 + k;
        widget.x = static_cast<float>(k % 40) * 16.0f;
        widget.y = 300.0f + static_cast<float>(k / 40) * 8.0f;
        gone.push_back(widget);
    }
    all.insert(all.begin(), gone.begin(), gone.end());
    // A page this large passes 65536 vertices, as the program's renderer allows.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    hmi::FaceCache& faces = cached->display.face_cache;
    faces.SetRecordingBudget(100000, std::numeric_limits<std::int64_t>::max());
    Frame(*cached);
    Frame(*cached);
    ASSERT_EQ(faces.size(), all.size());
    all.erase(all.begin(), all.end() - static_cast<std::ptrdiff_t>(kept));
    for (int frame = 0; frame < 610; ++frame) Frame(*cached);
    EXPECT_EQ(faces.size(), kept);
    // Moved, the kept faces are copied again from what the cache holds.
    for (HmiWidget& widget : all) widget.x += 3.0f;
    ExpectSameAsFreshPaint("kept faces moved");
}

// Alike lamps and meters bound to one tag whose value flips every frame share a face that is made
// anew and let go in each frame, while the faces of widgets gone from the page are forgotten and
// the stores are compacted: every frame still draws what a fresh paint draws.
TEST_F(FaceCacheTest, AlikeWidgetsFlippingEveryFrameDrawAsPaintedThroughCompaction) {
    std::vector<HmiWidget>& all = cached->model.widgets.MutableAll();
    const HmiWidget lamp = all[0];
    const HmiWidget meter = all[1];
    all = DistinctMeters(meter, 1500, 40, 16.0f, 8.0f, 300.0f);
    for (int k = 0; k < 40; ++k) {
        HmiWidget widget = k % 2 == 0 ? lamp : meter;
        widget.id = 1 + k;
        widget.x = static_cast<float>(k % 8) * 140.0f;
        widget.y = static_cast<float>(k / 8) * 100.0f;
        all.push_back(widget);
    }
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    Frame(*cached);
    all.erase(all.begin(), all.begin() + 1500);
    hmi::FaceCache& faces = cached->display.face_cache;
    for (int frame = 0; frame < 930; ++frame) {
        cached->model.tags[0].value = frame % 2 == 0 ? 1.0 : 7.0;
        // Between sweeps, a frame now and then is enough.
        if ((frame + 10) % 300 < 20 || frame % 50 == 0)
            ExpectSameAsFreshPaint(("frame " + std::to_string(frame)).c_str());
        else
            Frame(*cached);
        if (::testing::Test::HasFatalFailure()) break;
    }
    EXPECT_EQ(faces.size(), all.size());
}

// Faces recorded as they are painted into the frame's list give the renderer the very bytes of faces
// painted into a list of their own and copied in: in the frame that records them, in the frame that
// copies them and in a frame that paints some again, on a page past 65536 vertices.
TEST_F(FaceCacheTest, FacesRecordedInPlaceGiveTheDrawDataOfFacesRecordedApart) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    std::vector<HmiWidget>& all = cached->model.widgets.MutableAll();
    const std::size_t kinds = all.size();
    for (int k = 0; k < 1200; ++k) {
        HmiWidget widget = all[static_cast<std::size_t>(k) % kinds];
        widget.id = 100 + k;
        if (k % 10 == 9) widget.type = kHmiWidgetToggleSwitch;
        widget.x = static_cast<float>((k * 37) % 1100);
        widget.y = static_cast<float>((k * 53) % 700);
        all.push_back(widget);
    }
    auto apart = MakePage();
    apart->model.widgets = cached->model.widgets;
    apart->model.tags = cached->model.tags;
    apart->display.face_cache.SetRecordInPlace(false);
    const auto canvas = [] {
        const ImDrawList* list = FirstListOfWindow("/hmi_canvas");
        return list != nullptr ? DrawData(*list) : std::string();
    };
    const std::vector<std::pair<const char*, std::function<void(DisplayedProject&)>>> frames = {
        {"recording", [](DisplayedProject&) {}},
        {"copying", [](DisplayedProject&) {}},
        {"painting some again",
         [](DisplayedProject& project) {
             project.model.tags[0].value = 1234.5;
             for (HmiWidget& widget : project.model.widgets.MutableAll()) widget.state_texts[1] = "很长的运行状态文本";
         }},
    };
    for (const auto& [what, change] : frames) {
        change(*cached);
        Frame(*cached);
        const std::string in_place = canvas();
        change(*apart);
        Frame(*apart);
        const std::string copied = canvas();
        ASSERT_GT(in_place.size(), 65536 * sizeof(ImDrawVert)) << what;
        EXPECT_TRUE(in_place == copied) << what << ": " << in_place.size() << " bytes against " << copied.size()
                                        << ", first differing at " << FirstDifference(in_place, copied);
    }
}

// A window's draw list in a GUI context of its own, for the face cache used directly.
class FaceCacheList : public HeadlessGuiTest {
protected:
    void SetUp() override {
        HeadlessGuiTest::SetUp();
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        ImGui::NewFrame();
        ImGui::Begin("faces");
    }
    void TearDown() override {
        ImGui::End();
        ImGui::EndFrame();
        HeadlessGuiTest::TearDown();
    }
    static ImDrawList& List() { return *ImGui::GetWindowDrawList(); }
};

long ThreadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Records `faces` faces of their own into `list`, its room made and written beforehand; the page
// faults that took.
long FaultsRecording(ImDrawList& list, int faces) {
    list.VtxBuffer.reserve(list.VtxBuffer.Size + 4 * faces);
    list.IdxBuffer.reserve(list.IdxBuffer.Size + 6 * faces);
    list.CmdBuffer.reserve(list.CmdBuffer.Size + 8);
    std::fill(list.VtxBuffer.Data, list.VtxBuffer.Data + list.VtxBuffer.Capacity, ImDrawVert{});
    std::fill(list.IdxBuffer.Data, list.IdxBuffer.Data + list.IdxBuffer.Capacity, ImDrawIdx{});
    hmi::FaceCache cache;
    const long before = ThreadPageFaults();
    for (int k = 0; k < faces; ++k) {
        cache.StartKey().Add(k);
        const ImVec2 at(static_cast<float>(k % 50) * 12.0f, static_cast<float>(k / 50) * 12.0f);
        cache.Draw(list, k, at, [&](ImDrawList& into) {
            into.AddRectFilled(at, ImVec2(at.x + 10.0f, at.y + 10.0f), 0xff000000u | static_cast<ImU32>(k));
        });
    }
    return ThreadPageFaults() - before;
}

// With pages prepared for a large page, what its opening frame records lies in them from the first
// face on: memory the heap hands out fresh cost that frame a fault every few kilobytes. In a program
// started afresh, whose heap has no freed memory to hand out again.
TEST_F(FaceCacheList, FacesRecordedOnceLargePagesArePreparedWriteOnlyMemoryPrepared) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's runtime writes memory of its own while faces are recorded";
#endif
    const auto child = [] {
        hmi::platform::PrepareLargePages(std::size_t{64} << 20);
        hmi::platform::AwaitPreparedLargePages();
        const long faults = FaultsRecording(List(), 1500);
        std::fprintf(stderr, "%ld page faults\n", faults);
        return faults <= 4 ? 0 : 1;
    };
    const FreshProcessDeathTests fresh_process;
    EXPECT_EXIT(_exit(child()), ::testing::ExitedWithCode(0), "");
}

// A face too large to keep is painted once a frame, directly, and is never left to later frames;
// once a paint is small enough again it is recorded in the next frame and copied after. Recorded in
// place, apart, and first met by a rehearsal; and painted as the program's texts are, leaving out
// what lies outside the list's clip rectangle, which a recording, clipped to nothing, keeps: the
// few vertices such a face shows tell nothing of what recording it again would keep.
TEST_F(FaceCacheList, AFaceTooLargeToKeepIsPaintedOnceAFrameUntilItFitsAgain) {
    // 17000 rectangles are 68000 vertices, past what a face of its own may index.
    const std::vector<int> rects = {17000, 17000, 17000, 3, 3, 3, 17000, 17000};
    struct Way {
        const char* what;
        bool in_place;
        bool rehearsed;
        bool culled;
        std::vector<int> paints;
    };
    const Way ways[] = {
        {"in place", true, false, false, {2, 1, 1, 1, 1, 0, 2, 1}},
        {"apart", false, false, false, {2, 1, 1, 1, 1, 0, 2, 1}},
        {"rehearsed", true, true, false, {1, 1, 1, 1, 1, 0, 2, 1}},
        {"in place, culled", true, false, true, {2, 1, 1, 1, 1, 0, 2, 1}},
        {"apart, culled", false, false, true, {2, 1, 1, 1, 1, 0, 2, 1}},
        {"rehearsed, culled", true, true, true, {1, 1, 1, 1, 1, 0, 2, 1}},
    };
    for (const Way& way : ways) {
        hmi::FaceCache cache;
        cache.SetRecordInPlace(way.in_place);
        int paints = 0;
        int count = 0;
        const auto paint = [&](ImDrawList& into) {
            ++paints;
            const ImVec4 clip = into._ClipRectStack.back();
            for (int k = 0; k < count; ++k) {
                // A row of rectangles a pixel apart, far past the window.
                const float y = static_cast<float>(k);
                if (way.culled && (y + 4.0f <= clip.y || y >= clip.w)) continue;
                into.AddRectFilled(ImVec2(static_cast<float>(k % 50), y), ImVec2(60.0f, y + 4.0f), 0xff203040u);
            }
        };
        if (way.rehearsed) {
            count = rects.front();
            cache.SetRehearsing(true);
            cache.StartKey().Add(count);
            cache.Draw(List(), 1, ImVec2(10.0f, 10.0f), paint);
            cache.SetRehearsing(false);
        }
        for (std::size_t frame = 0; frame < rects.size(); ++frame) {
            cache.NextFrame();
            count = rects[frame];
            paints = 0;
            cache.StartKey().Add(count);
            cache.Draw(List(), 1, ImVec2(10.0f, 10.0f), paint);
            EXPECT_EQ(paints, way.paints[frame]) << way.what << ", frame " << frame;
            EXPECT_EQ(cache.deferred(), 0u) << way.what << ", frame " << frame;
        }
    }
}

// A face drawn into a list that has passed its 16-bit index range lands in a new command.
TEST_F(FaceCacheList, CopiesPastSixtyFourThousandVerticesIntoANewCommand) {
    ImDrawList& list = List();
    hmi::FaceCache cache;
    const auto paint = [](ImVec2 at) {
        return
            [at](ImDrawList& into) { into.AddRectFilled(at, ImVec2(at.x + 40.0f, at.y + 20.0f), 0xff2080f0u, 6.0f); };
    };
    cache.StartKey().Add(1);
    cache.Draw(list, 1, ImVec2(10.0f, 10.0f), paint(ImVec2(10.0f, 10.0f)));
    while (list._VtxCurrentIdx + 8 < 65536) list.AddRectFilled(ImVec2(0, 0), ImVec2(1, 1), 0xff000000u);
    const int commands = list.CmdBuffer.Size;
    cache.StartKey().Add(1);
    cache.Draw(list, 1, ImVec2(200.0f, 50.0f), paint(ImVec2(200.0f, 50.0f)));
    ASSERT_GT(list.CmdBuffer.Size, commands);
    const ImDrawCmd& last = list.CmdBuffer.back();
    ASSERT_GT(last.ElemCount, 0u);
    for (unsigned i = 0; i < last.ElemCount; ++i) {
        const ImDrawVert& v =
            list.VtxBuffer[static_cast<int>(last.VtxOffset + list.IdxBuffer[static_cast<int>(last.IdxOffset + i)])];
        EXPECT_GE(v.pos.x, 199.0f);
        EXPECT_LE(v.pos.x, 241.0f);
        EXPECT_GE(v.pos.y, 49.0f);
        EXPECT_LE(v.pos.y, 71.0f);
    }
}

// Faces recorded in place give the bytes of faces recorded apart wherever the list's commands stand
// when they start: a command left empty before them (which they fill, or which merges back into
// the one before), clip rectangles that cut (on any side) or do not, another texture, nothing drawn, a text
// whose room asked for passes 65536 vertices though its glyphs do not, a face passing them and
// one too large to keep; then copied, then painted again larger.
TEST_F(FaceCacheList, FacesRecordedInPlaceGiveTheDrawDataOfFacesRecordedApart) {
    constexpr ImU32 kFiller = 0xff010203u;
    const ImVec2 corner(10.0f, 10.0f);
    const auto rects = [](int count) {
        return [count](ImDrawList& list, int) {
            for (int k = 0; k < count; ++k)
                list.AddRectFilled(ImVec2(static_cast<float>(k % 50), 5.0f), ImVec2(60.0f, 40.0f), 0xff203040u);
        };
    };
    struct Face {
        // Drawn into the list before the face, outside the cache.
        std::function<void(ImDrawList&)> before;
        std::function<void(ImDrawList&, int)> paint;
    };
    const std::vector<Face> faces = {
        {[](ImDrawList& list) { list.PushClipRect(ImVec2(0, 0), ImVec2(500, 500), true); },
         [](ImDrawList& list, int round) {
             list.AddRectFilled(ImVec2(10, 10), ImVec2(90, 40), 0xff2080f0u, 6.0f);
             list.AddText(ImVec2(14, 14), 0xffffffffu, round < 2 ? "ab" : "abcdefgh");
         }},
        {[](ImDrawList& list) {
             list.PopClipRect();
             list.PushClipRect(ImVec2(5, 5), ImVec2(300, 300), true);
             list.AddRectFilled(ImVec2(6, 6), ImVec2(20, 20), 0xff00ff00u);
             list.PushClipRect(ImVec2(0, 0), ImVec2(200, 200), true);
         },
         [](ImDrawList& list, int) {
             list.PushClipRect(ImVec2(5, 5), ImVec2(300, 300), true);
             list.AddRectFilled(ImVec2(10, 10), ImVec2(60, 30), 0xff0000ffu, 4.0f);
             list.PopClipRect();
         }},
        {[](ImDrawList& list) {
             list.PopClipRect();
             list.PopClipRect();
         },
         [](ImDrawList& list, int) {
             list.PushClipRect(ImVec2(12, 12), ImVec2(30, 30), true);
             list.AddCircleFilled(ImVec2(20, 20), 15.0f, 0xff808080u);
             list.PopClipRect();
             list.PushClipRect(ImVec2(0, 0), ImVec2(400, 400), true);
             list.AddCircle(ImVec2(40, 40), 10.0f, 0xff808080u);
             list.PopClipRect();
         }},
        {[](ImDrawList& list) { list.AddLine(ImVec2(0, 0), ImVec2(9, 9), 0xffffffffu); },
         [](ImDrawList& list, int) {
             list.AddImage(reinterpret_cast<ImTextureID>(std::intptr_t{7}), ImVec2(10, 10), ImVec2(50, 50));
             list.AddRect(ImVec2(10, 10), ImVec2(50, 50), 0xffffffffu);
         }},
        {[](ImDrawList&) {},
         [](ImDrawList& list, int) {
             list.PushClipRect(ImVec2(1, 1), ImVec2(2, 2), true);
             list.PopClipRect();
             list.AddLine(ImVec2(10, 10), ImVec2(30, 12), 0xff00ffffu, 2.0f);
         }},
        {[](ImDrawList&) {}, [](ImDrawList&, int) {}},
        {[](ImDrawList& list) {
             while (list._VtxCurrentIdx + 2000 < 65536) list.AddRectFilled(ImVec2(0, 0), ImVec2(1, 1), kFiller);
         },
         [](ImDrawList& list, int) {
             list.PushClipRect(ImVec2(0, 0), ImVec2(30, 30), true);
             list.AddRectFilled(ImVec2(2, 2), ImVec2(5, 5), 0xff00ff00u);
             list.AddRectFilled(ImVec2(10, 10), ImVec2(50, 50), 0xff00ff00u);
             list.PopClipRect();
         }},
        {[](ImDrawList& list) {
             while (list._VtxCurrentIdx + 400 < 65536) list.AddRectFilled(ImVec2(0, 0), ImVec2(1, 1), kFiller);
         },
         [](ImDrawList& list, int) {
             list.AddText(ImVec2(10, 10), 0xffffffffu, ("x" + std::string(300, ' ')).c_str());
         }},
        {[](ImDrawList& list) {
             while (list._VtxCurrentIdx + 100 < 65536) list.AddRectFilled(ImVec2(0, 0), ImVec2(1, 1), kFiller);
         },
         rects(60)},
        {[](ImDrawList&) {}, rects(17000)},
        {[](ImDrawList&) {}, rects(3)},
    };
    struct Way {
        hmi::FaceCache cache;
        ImDrawList list{ImGui::GetDrawListSharedData()};
    };
    Way in_place;
    Way apart;
    // Painted directly, uncached: the picture the others must give, their clip rectangles
    // counting only by what they cut.
    Way painted;
    apart.cache.SetRecordInPlace(false);
    for (Way* way : {&in_place, &apart})
        way->cache.SetRecordingBudget(std::numeric_limits<std::size_t>::max(),
                                      std::numeric_limits<std::int64_t>::max());
    for (int round = 0; round < 3; ++round) {
        std::string drawn[2];
        for (Way* way : {&in_place, &apart, &painted}) {
            ImDrawList& list = way->list;
            way->cache.NextFrame();
            list._ResetForNewFrame();
            list.Flags =
                ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
            list.PushClipRect(ImVec2(0, 0), ImVec2(1280, 800), false);
            list.PushTextureID(ImGui::GetIO().Fonts->TexID);
            for (std::size_t k = 0; k < faces.size(); ++k) {
                faces[k].before(list);
                way->cache.StartKey().Add(k).Add(round == 2);
                if (way == &painted)
                    faces[k].paint(list, round);
                else
                    way->cache.Draw(list, static_cast<int>(k), corner,
                                    [&](ImDrawList& into) { faces[k].paint(into, round); });
            }
            if (way != &painted) drawn[way == &apart] = DrawData(list);
        }
        std::vector<DrawnCorner> recorded;
        std::vector<DrawnCorner> direct;
        AddCornersOfList(in_place.list, recorded);
        AddCornersOfList(painted.list, direct);
        // The fillers up to 65536 vertices, as many as each way's commands leave room for, are not compared.
        for (std::vector<DrawnCorner>* corners : {&recorded, &direct})
            std::erase_if(*corners, [](const DrawnCorner& c) { return c.col == kFiller; });
        ExpectSamePicture(recorded, direct, round == 0 ? "recorded" : round == 1 ? "copied" : "painted again");
        EXPECT_TRUE(drawn[0] == drawn[1])
            << "round " << round << ": " << drawn[0].size() << " bytes against " << drawn[1].size()
            << ", first differing at " << FirstDifference(drawn[0], drawn[1]);
    }
    EXPECT_EQ(in_place.cache.size(), faces.size() - 1);
    EXPECT_EQ(apart.cache.size(), faces.size() - 1);
}

// A frame stops recording at the first face after its recordings have taken their processor time,
// not some faces later: faces that each take a millisecond, under bounds of 0, 1 and 10 ms.
TEST_F(FaceCacheList, AFrameStopsRecordingAtTheFaceItsTimeRunsOut) {
    constexpr int kFaces = 40;
    constexpr std::int64_t kFaceNanoseconds = 1'000'000;
    const auto slow_face = [](ImDrawList& into) {
        const std::int64_t until = hmi::platform::ThreadProcessorNanoseconds() + kFaceNanoseconds;
        while (hmi::platform::ThreadProcessorNanoseconds() < until) {
        }
        into.AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), 0xff2080f0u);
    };
    const auto quick_face = [](ImDrawList& into) { into.AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), 0xff2080f0u); };
    for (const std::size_t bound_ms : {0u, 1u, 10u}) {
        hmi::FaceCache cache;
        // A frame before, of other faces, maps the memory the cache keeps faces in: its first writes
        // cost the kernel's time on a loaded machine, which is no face's.
        for (int id = kFaces + 1; id <= 2 * kFaces; ++id) {
            cache.StartKey().Add(id);
            cache.Draw(List(), id, ImVec2(0, 0), quick_face);
        }
        const std::size_t earlier = cache.size();
        ASSERT_EQ(earlier, static_cast<std::size_t>(kFaces));
        cache.NextFrame();
        cache.SetRecordingBudget(1000, static_cast<std::int64_t>(bound_ms) * kFaceNanoseconds);
        for (int id = 1; id <= kFaces; ++id) {
            cache.StartKey().Add(id);
            cache.Draw(List(), id, ImVec2(0, 0), slow_face);
        }
        // After n faces at least n ms have passed, so no face past the bound's is recorded; the
        // first is recorded whatever the time.
        const std::size_t recorded = cache.size() - earlier;
        EXPECT_LE(recorded, std::max<std::size_t>(bound_ms, 1)) << bound_ms << " ms";
        EXPECT_GE(recorded, std::max<std::size_t>(bound_ms / 2, 1)) << bound_ms << " ms";
        EXPECT_EQ(recorded + cache.deferred(), static_cast<std::size_t>(kFaces)) << bound_ms << " ms";
    }
}

}  // namespace

// Two widgets alike but for one thing the second's face shows: whether or not their keys let the
// second be recorded from the first's entry, the cached frames show what painting each face gives.
// The second lies a fraction of a pixel off the first's grid. Each case is a page of the pair.
TEST_F(FaceCacheTest, WidgetsAlikeButForWhatTheirFacesShowShowTheirOwnFaces) {
    struct Case {
        const char* what;
        int kind;
        std::function<void(HmiWidget&)> change;
        // Whether both show their own text in place of their states'.
        bool own_text = false;
    };
    const auto no_state_texts = [](HmiWidget& w) {
        for (std::string& text : w.state_texts) text.clear();
    };
    const Case cases[] = {
        {"button text", kHmiWidgetButton, [](HmiWidget& w) { w.text = "Other"; }},
        {"button text from the string table", kHmiWidgetButton, [](HmiWidget& w) { w.text_resource_id = 1; }},
        {"button state text", kHmiWidgetButton, [](HmiWidget& w) { w.state_texts[1] = "Run"; }},
        {"button text colour", kHmiWidgetButton, [](HmiWidget& w) { w.state_foregrounds[1] = 0xff0000ffu; }},
        {"button following the theme", kHmiWidgetButton, [](HmiWidget& w) { w.follow_theme = true; }},
        {"lamp's own text", kHmiWidgetLamp, [](HmiWidget& w) { w.text = "Other"; }, true},
        {"button's own text", kHmiWidgetButton, [](HmiWidget& w) { w.text = "Other"; }, true},
        {"toggle's own text", kHmiWidgetToggleSwitch, [](HmiWidget& w) { w.text = "Other"; }, true},
        {"lamp state text", kHmiWidgetLamp, [](HmiWidget& w) { w.state_texts[1] = "Run"; }},
        {"lamp fill", kHmiWidgetLamp, [](HmiWidget& w) { w.state_backgrounds[1] = 0xff10a010u; }},
        {"value box text", kHmiWidgetNumericDisplay, [](HmiWidget& w) { w.text = "Other"; }},
        {"value box digits", kHmiWidgetNumericDisplay, [](HmiWidget& w) { w.decimal_digits = 3; }},
        {"value box unit", kHmiWidgetNumericDisplay, [](HmiWidget& w) { w.unit = "bar"; }},
        {"value box state text", kHmiWidgetNumericDisplay,
         [](HmiWidget& w) {
             w.state_display = true;
             w.state_texts[3] = "Three";
         }},
        {"meter range", kHmiWidgetMeter, [](HmiWidget& w) { w.maximum = 20.0; }},
        {"meter text", kHmiWidgetMeter, [](HmiWidget& w) { w.text = "Other"; }},
        {"progress digits", kHmiWidgetProgressBar, [](HmiWidget& w) { w.decimal_digits = 2; }},
        {"text widget's text", kHmiWidgetText, [](HmiWidget& w) { w.text = "Other"; }},
        {"text widget's string table text", kHmiWidgetText, [](HmiWidget& w) { w.text_resource_id = 1; }},
        {"text widget's font size", kHmiWidgetText, [](HmiWidget& w) { w.font_size = 30.0f; }},
        {"clock format", kHmiWidgetSystemTime, [](HmiWidget& w) { w.clock_format = "HH"; }},
        {"clock text", kHmiWidgetSystemTime, [](HmiWidget& w) { w.text = "Other"; }},
        {"toggle text", kHmiWidgetToggleSwitch,
         [=](HmiWidget& w) {
             no_state_texts(w);
             w.text = "Other";
         }},
        {"toggle state text", kHmiWidgetToggleSwitch, [](HmiWidget& w) { w.state_texts[1] = "Run"; }},
        {"symbol", kHmiWidgetImage, [](HmiWidget& w) { w.vector_symbol = 17; }},
        {"symbol's colour", kHmiWidgetImage, [](HmiWidget& w) { w.foreground = 0xff0000ffu; }},
        {"symbol's master", kHmiWidgetImage, [](HmiWidget& w) { w.vector_master_id = 1; }},
    };
    for (const Case& c : cases) {
        for (const bool changed : {false, true}) {
            const std::string what = std::string(c.what) + (changed ? ", changed" : ", alike");
            auto page = MakePage();
            HmiLocalizedText entry;
            entry.id = 1;
            entry.key = "run";
            entry.chinese = "Table";
            entry.english = "Table";
            HmiVisualMaster master;
            master.id = 1;
            master.appearance.symbol = 9;
            master.appearance.follow_theme = false;
            master.appearance.foreground = 0xff00ff00u;
            const auto fill = [&](DisplayedProject& project) {
                project.model.localized_texts = {entry};
                project.model.visual_masters = {master};
                HmiWidget first = project.model.widgets[0];
                first.type = c.kind;
                first.text = "Same";
                first.state_texts[0] = "Off";
                first.state_texts[1] = "On";
                if (c.own_text) no_state_texts(first);
                first.vector_symbol = c.kind == kHmiWidgetImage ? 5 : -1;
                first.x = first.y = 20.0f;
                HmiWidget second = first;
                second.id = 2;
                second.x = 200.5f;
                second.y = 120.25f;
                if (changed) c.change(second);
                project.model.widgets = {first, second};
                project.model.tags[0].value = 1.0;
            };
            fill(*page);
            const std::vector<DrawnCorner> recorded = Frame(*page);
            const std::vector<DrawnCorner> copied = Frame(*page);
            auto painted = MakePage();
            fill(*painted);
            // Nothing recorded: each face painted as it is.
            painted->display.face_cache.SetRecordingBudget(0, 0);
            const std::vector<DrawnCorner> fresh = Frame(*painted);
            ExpectSamePicture(recorded, fresh, (what + ", recorded").c_str());
            ExpectSamePicture(copied, fresh, (what + ", copied").c_str());
        }
    }
}
