/*
 * Turns SVG text into editable widgets through three entry points: ImportEditableSvg on a string,
 * ReadSvgImportFile on a file, and RunSvgImport, which gets its file from a host's chooser. Svg
 * and Rect build small documents whose shape boxes can be worked out by hand, and the fixture
 * feeds them to the model, editor state and message it owns. The tests then compare widgets,
 * selection, id counters and undo stack, after a success and after a refusal. The last test reads
 * real icon files, so it depends on icon sets being installed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/svg/icon_corpus.h"
#include "editor/editor_state.h"
#include "editor/placed_widget.h"
#include "editor/vector/svg_import_file.h"
#include "editor/vector/vector_widget_operations.h"
#include "model/project/project_model_test_support.h"
#include "model/records/enumerations.h"
#include "support/temp_folder.h"
#include "test_vector_host.h"

namespace {

// The viewBox has the same size as the width and height, so one drawing unit is one pixel and the
// numbers in a body need no conversion. The body is pasted in unescaped, which lets a test nest
// defs, scripts or entity references.
std::string Svg(int width, int height, const std::string& body) {
    const std::string w = std::to_string(width);
    const std::string h = std::to_string(height);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w +
           " " + h + "\">" + body + "</svg>";
}

// `more` lands inside the tag after the fill, so it can add an id or a style; a fill in a style
// wins over the fill attribute. There is no stroke, which keeps the box arithmetic in the tests
// simple.
std::string Rect(int x, int y, int width, int height, const std::string& more = "") {
    return "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" fill=\"#3060c0\" " + more + "/>";
}

class SvgImport : public ::testing::Test {
protected:
    // Runs before each test and is also called by hand inside tests that need a fresh model and
    // editor halfway through. It does not reset `message`, so a caller that checks for a new
    // message has to set it back first.
    void SetUp() override {
        model = MakeModel();
        editor = std::make_unique<hmi::EditorState>();
        model->current_page_id = model->pages.front().id;
    }

    bool Import(const std::string& svg) { return hmi::ImportEditableSvg(*model, *editor, svg, message); }

    std::unique_ptr<TestProjectModel> model;
    std::unique_ptr<hmi::EditorState> editor;
    // Starts non-empty so that a message cleared by a successful import can be told from one that
    // was not written at all.
    std::string message = "old";
};

TEST_F(SvgImport, ASmallDrawingKeepsItsSizeCentredAsOneUngroupedWidget) {
    // The occupied id 7 is what makes the new widget number 8 and leaves next_widget_id at 9.
    PlaceWidget(*model, 7, 1, 0, 0);
    const int group_counter = model->next_group_id;
    // A shape's box is its outline grown by 1 unit without a stroke: 200 x 100 here.
    ASSERT_TRUE(Import(Svg(400, 300, Rect(11, 21, 198, 98)))) << message;
    EXPECT_EQ(message, "");
    ASSERT_EQ(model->widgets.size(), 2u);
    const HmiWidget& w = model->widgets.back();
    EXPECT_EQ(w.id, 8);
    EXPECT_EQ(w.name, "SVG图形 #8");
    EXPECT_EQ(w.type, kHmiWidgetImage);
    // Symbol 24 is the custom path, the kind of widget whose outline SetWidgetCustomPath can edit
    // afterwards.
    EXPECT_EQ(w.vector_symbol, 24);
    // A lone shape needs no group, so the group counter must not be used up either.
    EXPECT_EQ(w.group_id, 0);
    EXPECT_EQ(model->next_group_id, group_counter);
    // The artwork's own 200 x 100 box is centred on the 1280 x 720 page, not the 400 x 300
    // document: (1280 - 200) / 2 = 540 and (720 - 100) / 2 = 310.
    EXPECT_FLOAT_EQ(w.x, 540);
    EXPECT_FLOAT_EQ(w.y, 310);
    EXPECT_FLOAT_EQ(w.width, 200);
    EXPECT_FLOAT_EQ(w.height, 100);
    EXPECT_TRUE(w.vector_fill);
    // Colours are stored with red in the lowest byte, so #3060c0 turns round into c0, 60, 30 below
    // an opaque alpha of ff.
    EXPECT_EQ(w.background, 0xffc06030u);
    EXPECT_FALSE(w.vector_aspect);
    EXPECT_FALSE(w.follow_theme);
    EXPECT_TRUE(w.background_transparent);
    EXPECT_EQ(w.text, "");
    EXPECT_EQ(model->next_widget_id, 9);
    EXPECT_EQ(editor->selected_widget_ids, std::vector<int>{8});
    EXPECT_EQ(editor->primary_widget_id, 8);
}

TEST_F(SvgImport, ALargeDrawingShrinksUniformlyAndItsShapesShareANewGroup) {
    // Widget id 3 in group 5 sets the starting points: the import continues with ids 4 and 5 and
    // group 6.
    PlaceWidget(*model, 3, 1, 0, 0, 5);
    // Shape boxes 1..1001 x 1..1001 and 3001..4001 x 501..1001: artwork bounds of 4000 x 1000.
    const std::string svg = Svg(4002, 1002, Rect(2, 2, 998, 998, "id=\"左\"") + Rect(3002, 502, 998, 498));
    // An edit is already open when the import begins, as it is within a drawn frame. The import
    // must still end up as a single undo step of its own.
    model->BeginEdit();
    ASSERT_TRUE(Import(svg)) << message;
    ASSERT_EQ(model->widgets.size(), 3u);
    const HmiWidget& left = model->widgets[1];
    const HmiWidget& right = model->widgets[2];
    const float s = 0.256f;  // 1280 x 0.8 / 4000, the smaller of the two page ratios
    EXPECT_FLOAT_EQ(left.width, 1000 * s);
    // The scaled artwork is 1024 x 256, which leaves margins of (1280 - 1024) / 2 = 128 and (720 -
    // 256) / 2 = 232. The right shape starts 3000 units further on, at 128 + 3000 x 0.256 = 896.
    EXPECT_FLOAT_EQ(left.x, 128);
    EXPECT_FLOAT_EQ(left.y, 232);
    EXPECT_FLOAT_EQ(right.x, 896);
    EXPECT_FLOAT_EQ(right.y, 232 + 500 * s);
    EXPECT_FLOAT_EQ(right.height, 500 * s);
    EXPECT_EQ(left.name, "左");
    EXPECT_EQ(right.name, "SVG图形 #5");
    EXPECT_EQ(left.group_id, 6);
    EXPECT_EQ(right.group_id, 6);
    EXPECT_EQ(model->next_group_id, 7);
    EXPECT_EQ(editor->selected_widget_ids, (std::vector<int>{4, 5}));
    EXPECT_EQ(editor->primary_widget_id, 4);
    ASSERT_EQ(model->undo_stack.size(), 1u);
    ASSERT_TRUE(model->Undo());
    EXPECT_EQ(model->widgets.size(), 1u) << "one undo takes the whole import back";
}

TEST_F(SvgImport, RefusalsLeaveProjectSelectionAndHistoryAlone) {
    const std::string two = Svg(100, 100, Rect(0, 0, 40, 40) + Rect(50, 50, 40, 40));
    const std::string one = Svg(100, 100, Rect(0, 0, 40, 40));
    // Names are limited by bytes: 40 + 80 = 120 is accepted at the end of this test, and one byte
    // more is refused in the table.
    const std::string id120 = std::string(40, 'a') + std::string(80, 'b');
    const std::string id121 = id120 + "c";
    const std::string gradient = Svg(100, 100,
                                     "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop "
                                     "offset=\"1\" stop-color=\"blue\"/></linearGradient></defs>" +
                                         Rect(0, 0, 40, 40, "style=\"fill:url(#g)\""));
    struct Case {
        const char* name;
        // Runs before the copies for comparison are taken, so what it changes counts as the
        // starting state and not as damage done by the import.
        std::function<void(TestProjectModel&)> arrange;
        std::string svg;
        std::string message;  // empty: the converter's own reason
    };
    // The numeric cases sit right at their limits. 9999 widgets plus two shapes make 10001, one
    // over the cap. After id 2147483645 two shapes would take the last two int values, leaving
    // none for next_widget_id, which stays one past the newest id. Group 2147483646 runs out in
    // the same way. The entity case expands to 8 x 10 = 80 bytes, within the name limit, so its
    // refusal cannot come from the name's length.
    const Case cases[] = {
        {"no role", [](TestProjectModel& h) { h.engineer = false; }, one, "导入图形需要工程师编辑权限"},
        {"no page", [](TestProjectModel& h) { h.current_page_id = 42; }, one, "没有当前页面"},
        {"9999 widgets and two shapes", [](TestProjectModel& h) { h.widgets.resize(9999); }, two,
         "导入后超过10000控件上限"},
        {"largest id taken", [](TestProjectModel& h) { h.widgets.front().id = 2147483647; }, one, "编号空间已满"},
        {"largest group id taken", [](TestProjectModel& h) { h.widgets.front().group_id = 2147483647; }, one,
         "编号空间已满"},
        {"ids do not fit", [](TestProjectModel& h) { h.widgets.front().id = 2147483645; }, two, "编号空间不足"},
        {"group id does not fit", [](TestProjectModel& h) { h.widgets.front().group_id = 2147483646; }, two,
         "编号空间不足"},
        {"121-byte name", [](TestProjectModel&) {}, Svg(100, 100, Rect(0, 0, 40, 40, "id=\"" + id121 + "\"")),
         "SVG对象名称超过120字节，请先缩短名称"},
        {"zero-sized page", [](TestProjectModel& h) { h.pages.front().design_width = 0; }, one,
         "页面尺寸或图形尺寸无效"},
        {"gradient", [](TestProjectModel&) {}, gradient, ""},
        {"not SVG", [](TestProjectModel&) {}, "plain text", ""},
        {"entity expansion", [](TestProjectModel&) {},
         "<!DOCTYPE svg [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>" +
             Svg(100, 100, Rect(0, 0, 40, 40, "id=\"&b;\"")),
         ""},
        {"script", [](TestProjectModel&) {}, Svg(100, 100, "<script>alert(1)</script>" + Rect(0, 0, 40, 40)), ""},
    };
    for (const Case& c : cases) {
        // Each case needs a new model, because the previous arrange may have left it without a
        // page, a role or free ids.
        SetUp();
        // Gives the cases a widgets.front() to alter and the selection something to point at.
        PlaceWidget(*model, 1, 1, 0, 0);
        editor->selected_widget_ids = {1};
        editor->primary_widget_id = 1;
        c.arrange(*model);
        const std::vector<HmiWidget> widgets = model->widgets;
        const int next_group = model->next_group_id;
        message = "old";
        EXPECT_FALSE(Import(c.svg)) << c.name;
        // Where the reason comes from the converter its wording is not pinned down; it just has to
        // have replaced "old" with some text.
        if (c.message.empty())
            EXPECT_FALSE(message.empty() || message == "old") << c.name;
        else
            EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(model->widgets, widgets) << c.name;
        EXPECT_EQ(model->next_group_id, next_group) << c.name;
        EXPECT_EQ(editor->selected_widget_ids, std::vector<int>{1}) << c.name;
        EXPECT_TRUE(model->undo_stack.empty()) << c.name;
    }

    // A drawing the save could not write beside the project is refused like any bulk change.
    SetUp();
    // The same one-shape drawing is refused here and accepted below with 20000, so the check
    // weighs the project file as it would be after the import, not the SVG alone.
    FillProjectFileTo(*model, 200);
    const std::vector<HmiWidget> full = model->widgets;
    EXPECT_FALSE(Import(one));
    // Only the start and end of the message are compared; the byte count between them depends on
    // how the project is written out.
    EXPECT_EQ(message.rfind("导入后工程文件将达 ", 0), 0u) << message;
    EXPECT_TRUE(EndsWith(message, "超过 64MB 上限（67108864 字节），将无法保存，图形未导入")) << message;
    EXPECT_EQ(model->widgets, full);
    SetUp();
    FillProjectFileTo(*model, 20000);
    EXPECT_TRUE(Import(one)) << message;

    SetUp();
    model->widgets.resize(9999);
    EXPECT_TRUE(Import(one)) << "one shape still fits under the cap";
    SetUp();
    ASSERT_TRUE(Import(Svg(100, 100, Rect(0, 0, 40, 40, "id=\"" + id120 + "\"")))) << message;
    EXPECT_EQ(model->widgets.back().name, id120);
}

TEST_F(SvgImport, TheFileMustBeAnSvgOfAtMost256KiB) {
    TempFolder folder;
    const auto write = [&](const char* name, std::size_t size) {
        const std::filesystem::path path = folder.path() / name;
        std::string text = Svg(100, 100, Rect(10, 10, 50, 50));
        // Pads with spaces just before the six characters of "</svg>", so the document stays well
        // formed at exactly `size` bytes. `size` must not be smaller than the unpadded text, or
        // the unsigned subtraction wraps round to a huge count.
        text.insert(text.size() - 6, std::string(size - text.size(), ' '));
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    std::string bytes;
    // The content is a valid small SVG, so the extension alone causes this refusal.
    EXPECT_FALSE(ReadSvgImportFile(write("photo.png", 300), bytes, message));
    EXPECT_EQ(message, "请选择SVG文件；位图不能直接转换成路径");
    // Covers two rules at once: the extension matches in capitals too, and the size limit is
    // inclusive.
    ASSERT_TRUE(ReadSvgImportFile(write("UPPER.SVG", kMaxSvgImportBytes), bytes, message)) << message;
    EXPECT_EQ(bytes.size(), kMaxSvgImportBytes);
    EXPECT_FALSE(ReadSvgImportFile(write("big.svg", kMaxSvgImportBytes + 1), bytes, message));
    EXPECT_EQ(message, "SVG超过256KB");
    // A missing file is reported by an exception, not by false and a message. RunSvgImport catches
    // it and shows its text, as the gone.svg step below checks.
    EXPECT_THROW(ReadSvgImportFile(folder.path() / "missing.svg", bytes, message), std::filesystem::filesystem_error);

    // The library's flow: a cancelled choice does nothing, an import reports the widgets it added,
    // a file-system error its own text.
    TestVectorHost host;
    // The chooser is installed but `chosen_file` is still empty, which is how a cancelled choice
    // reaches RunSvgImport.
    host.svg_chooser = true;
    editor->vector_message = "";
    EXPECT_FALSE(RunSvgImport(*model, *editor, host));
    EXPECT_EQ(editor->vector_message, "");
    host.chosen_file = folder.path() / "two.svg";
    std::ofstream(host.chosen_file, std::ios::binary) << Svg(100, 100, Rect(0, 0, 40, 40) + Rect(50, 50, 40, 40));
    EXPECT_TRUE(RunSvgImport(*model, *editor, host));
    EXPECT_EQ(editor->vector_message, "已导入 2 个独立对象；可取消群组后分别编辑。");
    host.chosen_file = folder.path() / "gone.svg";
    EXPECT_FALSE(RunSvgImport(*model, *editor, host));
    EXPECT_NE(editor->vector_message.find("gone.svg"), std::string::npos) << editor->vector_message;
    EXPECT_EQ(model->widgets.size(), 2u);
}

// Real icons: each accepted one becomes as many widgets as it has shapes, all inside the page and
// valid, and one undo takes them all back.
TEST_F(SvgImport, CorpusIconsImportAsOneUndoStepEach) {
    int imported = 0;
    for (const auto& set : icon_corpus::kSets) {
        const auto files = icon_corpus::Files(set);
        int tried = 0;
        // Takes every seventh file, at most twelve per set, so the indices run 0, 7, up to 77.
        // Refused icons count as tried too, which bounds the run time.
        for (std::size_t i = 0; i < files.size() && tried < 12; i += 7) {
            ++tried;
            const std::size_t before = model->widgets.size();
            // A refused icon is no failure in itself; the total at the end makes sure enough of
            // them got through.
            if (!Import(icon_corpus::ReadFile(files[i]))) continue;
            ++imported;
            ASSERT_GT(model->widgets.size(), before) << files[i];
            for (std::size_t w = before; w < model->widgets.size(); ++w) {
                const HmiWidget& widget = model->widgets[w];
                EXPECT_TRUE(widget.custom_path.IsValid()) << files[i];
                EXPECT_GE(widget.x, 0.0f) << files[i];
                // The hundredth of a pixel allows for float rounding when a scaled shape touches
                // the right edge.
                EXPECT_LE(widget.x + widget.width, 1280.01f) << files[i];
            }
            // Also brings the model back to its starting count, so widgets from one icon do not
            // eat into the cap for the next.
            ASSERT_TRUE(model->Undo());
            EXPECT_EQ(model->widgets.size(), before) << files[i];
        }
    }
    EXPECT_GT(imported, 20) << "icon sets missing: run tools/install-peers.sh";
}

}  // namespace
