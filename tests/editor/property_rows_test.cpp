/*
 * Drives the property rows of the editor through a headless ImGui window and checks both their
 * layout and what they report. Each test hands a PointerDriver a callback that draws the rows in
 * one fixed window, steps frames or clicks, then reads the bound variables or ImGui's internal
 * tables and windows. The callbacks capture locals by reference, so those are declared before the
 * driver and keep their values from frame to frame. Change flags and counters are accumulated,
 * because a row reports a change only in the frame where it happens.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>

#include "editor/property_rows.h"
#include "editor/text_rows.h"
#include "support/headless_gui_test.h"
#include "support/pointer_driver.h"

namespace {

// The drawing helper, the drivers and the window lookups share this name; a different one in any
// of them would make the lookups miss the window.
constexpr const char* kWindow = "Rows";

// A window whose content region is `content_width` wide.
void DrawInWindow(float content_width, const std::function<void()>& rows) {
    // ImGui takes the padding off both sides of the window, so it is added twice here. Without a
    // title bar or scrollbar nothing else reduces the content width.
    const float padding = ImGui::GetStyle().WindowPadding.x;
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(content_width + 2.0f * padding, 600.0f));
    ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoDecoration);
    rows();
    ImGui::End();
}

// Rebuilds the table's id from the outside: the row's full label is hashed under the window, then
// "property" under that. Returns null if no such table was drawn, which the bare-label test relies
// on; the window itself must already exist.
ImGuiTable* RowTable(const char* label) {
    const ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
    const ImGuiID scope = ImHashStr(label, 0, window->ID);
    return GImGui->Tables.GetByKey(ImHashStr("property", 0, scope));
}

class PropertyRows : public HeadlessGuiTest {};

TEST_F(PropertyRows, LabelColumnIsAShareOfTheWidthWithinItsLimits) {
    // The middle case shows the share: 117 of 300 is 39 percent. The same share would give 39 of
    // 100 and 390 of 1000, so the outer cases land on the limits 65 and 152 instead.
    const struct {
        float content_width;
        float label_width;
    } cases[] = {{100.0f, 65.0f}, {300.0f, 117.0f}, {1000.0f, 152.0f}};
    for (const auto& c : cases) {
        bool value = false;
        PointerDriver driver(kWindow, [&] { DrawInWindow(c.content_width, [&] { PropertyCheckbox("宽度", value); }); });
        driver.Step();
        driver.Step();
        const ImGuiTable* table = RowTable("宽度");
        ASSERT_NE(table, nullptr);
        EXPECT_NEAR(table->Columns[0].WidthGiven, c.label_width, 0.5f) << c.content_width;
    }
}

TEST_F(PropertyRows, ALongLabelIsClippedAndItsTooltipShowsTheVisiblePart) {
    // The part from ## on belongs to the id but is not displayed. The table lookup therefore needs
    // the whole label, while the tooltip's width is compared with the 60 letters alone.
    const std::string label = std::string(60, 'W') + "##id";
    bool value = false;
    PointerDriver driver(kWindow, [&] { DrawInWindow(400.0f, [&] { PropertyCheckbox(label.c_str(), value); }); });
    driver.Step();
    const ImGuiTable* table = RowTable(label.c_str());
    ASSERT_NE(table, nullptr);
    EXPECT_NEAR(table->Columns[0].WidthGiven, 152.0f, 0.5f);

    // The pointer rests on the label for several frames because ImGui works out a window's
    // ContentSize at Begin from what the previous frame drew.
    for (int frame = 0; frame < 3; ++frame) driver.Step(ImVec2(20.0f, 14.0f));
    const ImGuiWindow* tip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_TRUE(tip != nullptr && tip->Active);
    EXPECT_FLOAT_EQ(tip->ContentSize.x, ImGui::CalcTextSize(std::string(60, 'W').c_str()).x);
}

// A label longer than its column wraps onto more lines inside it: nothing of it is cut off.
TEST_F(PropertyRows, ALabelWiderThanItsColumnWrapsInsideIt) {
    constexpr const char* kLabel = "控制与显示使用同一地址";
    bool value = false;
    PointerDriver driver(kWindow, [&] { DrawInWindow(100.0f, [&] { PropertyCheckbox(kLabel, value); }); });
    driver.Step();
    driver.Step();
    // A content width of 100 gives the label column its lower limit of 65. If the text fitted into
    // that, the check below would pass without any wrapping.
    ASSERT_GT(ImGui::CalcTextSize(kLabel).x, 65.0f) << "the label must not fit on one line";
    const ImGuiTable* table = RowTable(kLabel);
    ASSERT_NE(table, nullptr);
    EXPECT_LE(table->Columns[0].ContentMaxXUnfrozen, table->Columns[0].WorkMaxX + 0.5f);
}

TEST_F(PropertyRows, ClickingTheValueChangesItAndTheLastItemIsTheValue) {
    bool value = false;
    int changes = 0;
    bool hovered_after_row = false;
    ImGuiID item_after_row = 0;
    PointerDriver driver(kWindow, [&] {
        DrawInWindow(400.0f, [&] {
            if (PropertyCheckbox("启用", value)) ++changes;
            // Both queries run after the row has returned, so they show which item it leaves as
            // ImGui's last one. That has to be the value widget for a caller's own hover check to
            // refer to it.
            hovered_after_row = ImGui::IsItemHovered();
            item_after_row = ImGui::GetItemID();
        });
    });
    driver.Step();
    const ImGuiID value_id = last_property_value_id;
    EXPECT_EQ(item_after_row, value_id);
    // The value's id is hashed from the table's own id, not from the window's, so the same
    // "##value" name stays distinct from row to row.
    EXPECT_EQ(value_id, ImHashStr("##value", 0, RowTable("启用")->ID));

    ASSERT_TRUE(driver.Click(value_id));
    EXPECT_TRUE(value);
    EXPECT_EQ(changes, 1);
    driver.Step(driver.Find(value_id));
    EXPECT_TRUE(hovered_after_row);
}

TEST_F(PropertyRows, ABareLabelDrawsOnlyTheWidget) {
    bool value = false;
    bool changed = false;
    PointerDriver driver(kWindow, [&] { DrawInWindow(400.0f, [&] { changed |= PropertyCheckbox("##bare", value); }); });
    driver.Step();
    // With no visible text before ## the row skips the table, and the widget's id then comes
    // directly from its label in the window.
    EXPECT_EQ(RowTable("##bare"), nullptr);
    ASSERT_TRUE(driver.Click(driver.Id("##bare")));
    EXPECT_TRUE(value);
    EXPECT_TRUE(changed);
}

TEST_F(PropertyRows, ComboReportsOnlyADifferentItem) {
    int index = 7;  // outside the list: empty preview
    int changes = 0;
    ImGuiID combo = 0;
    PointerDriver driver(kWindow, [&] {
        DrawInWindow(400.0f, [&] {
            // Items are separated by zero bytes; the literal's own terminator adds the second zero
            // that ends the list. The count should go 0, 1, 1, 2: 7 to 1 is a change, picking 1
            // again is not, and 1 to 2 is.
            if (PropertyCombo("方式", index, "甲\0乙\0丙\0")) ++changes;
            combo = ImGui::GetItemID();
        });
    });
    driver.Step();
    EXPECT_EQ(changes, 0);
    ASSERT_TRUE(driver.ChooseComboItem(combo, 1));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(driver.ChooseComboItem(combo, 1));
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(driver.ChooseComboItem(combo, 2));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(changes, 2);
}

// A stored value the list lacks (a baud rate of 12345) shows as a stand-in entry: picking that
// entry is a change, so the caller stores it; once the value is listed, the same pick is not.
TEST_F(PropertyRows, PickingTheStandInEntryOfAnUnlistedValueIsAChange) {
    int stored = 12345;
    constexpr int kRates[] = {1200, 2400};
    int changes = 0;
    ImGuiID combo = 0;
    PointerDriver driver(kWindow, [&] {
        DrawInWindow(400.0f, [&] {
            // An unlisted value also maps to index 0, so the index alone cannot tell 12345 from
            // 1200. The last argument of the combo does: 1200 == 12345 is false, and picking item
            // 0 then counts as a change.
            int index = stored == kRates[1] ? 1 : 0;
            // The items stay in separate literals because "\02400" in one literal would be read as
            // the octal escape \024 followed by "00".
            if (PropertyCombo("波特率", index,
                              "1200\0"
                              "2400\0",
                              kRates[index] == stored)) {
                stored = kRates[index];
                ++changes;
            }
            combo = ImGui::GetItemID();
        });
    });
    driver.Step();
    ASSERT_TRUE(driver.ChooseComboItem(combo, 0));
    EXPECT_EQ(stored, 1200);
    EXPECT_EQ(changes, 1);
    ASSERT_TRUE(driver.ChooseComboItem(combo, 0));
    EXPECT_EQ(changes, 1);
}

TEST_F(PropertyRows, ATypedDragValueIsNotLimitedByTheRow) {
    float value = 100.0f;
    bool changed = false;
    ImGuiID drag = 0;
    PointerDriver driver(kWindow, [&] {
        DrawInWindow(400.0f, [&] {
            // The range 0 to 4000 bounds dragging; the typed 5000 lies above it and must still be
            // stored.
            changed |= PropertyDragFloat("宽", value, 1.0f, 0.0f, 4000.0f);
            drag = ImGui::GetItemID();
        });
    });
    driver.Step();
    ASSERT_TRUE(driver.Click(drag, true));  // Ctrl+click turns the drag into a text field
    for (const char c : std::string("5000")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    driver.Step();
    EXPECT_FLOAT_EQ(value, 5000.0f);
    EXPECT_TRUE(changed);
}

std::string Repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// A text field holds what the project file may hold: a stored text of any length is edited whole,
// and growth past a field's bound is refused with the reason while shortening stays possible.
TEST_F(PropertyRows, AStringFieldKeepsItsTextWholeAndRefusesGrowthPastItsBound) {
    // One 汉 takes 3 bytes in UTF-8, so 32 of them fill the bound of 96. From 31 (93 bytes) the
    // typed 汉x would make 97, and the whole input is refused even though 汉 alone would fit.
    // Shortening 40 to 39 leaves 117 bytes, still over the bound, yet it is accepted.
    const struct {
        const char* name;
        std::string stored;
        std::size_t max_bytes;
        bool backspace;  // else types 汉x
        std::string result;
    } cases[] = {
        {"long, unbounded", Repeated("汉", 5000), kAnyTextLength, false, Repeated("汉", 5000) + "汉x"},
        {"at its bound", Repeated("汉", 32), 96, false, Repeated("汉", 32)},
        {"under its bound", Repeated("汉", 31), 96, false, Repeated("汉", 31)},
        {"shortened at its bound", Repeated("汉", 32), 96, true, Repeated("汉", 31)},
        {"shortened past its bound", Repeated("汉", 40), 96, true, Repeated("汉", 39)},
    };
    for (const auto& c : cases) {
        std::string value = c.stored;
        bool changed = false;
        ImGuiID field = 0;
        PointerDriver driver(kWindow, [&] {
            DrawInWindow(400.0f, [&] {
                changed |= PropertyString(c.name, value, c.max_bytes);
                field = ImGui::GetItemID();
            });
        });
        driver.Step();
        ASSERT_TRUE(driver.Click(field)) << c.name;
        // The cursor to the end, then the keys.
        ImGuiIO& io = ImGui::GetIO();
        // ImGui looks keys up through KeyMap, so End and Backspace are given slots in KeysDown.
        // Each press is held for one frame and released before the next, since the click may have
        // left the cursor anywhere in the text.
        const int key = c.backspace ? ImGuiKey_Backspace : ImGuiKey_End;
        io.KeyMap[ImGuiKey_End] = 35;
        io.KeyMap[ImGuiKey_Backspace] = 8;
        io.KeysDown[35] = true;
        driver.Step();
        io.KeysDown[35] = false;
        driver.Step();
        if (c.backspace) {
            io.KeysDown[io.KeyMap[key]] = true;
            driver.Step();
            io.KeysDown[io.KeyMap[key]] = false;
        } else {
            io.AddInputCharactersUTF8("汉x");
        }
        driver.Step();
        // Compares with == so that a failure prints byte counts rather than texts of up to 15004
        // bytes.
        EXPECT_TRUE(value == c.result) << c.name << ": " << value.size() << " bytes, not " << c.result.size();
        EXPECT_EQ(changed, value != c.stored) << c.name;
        // Typed text that leaves the stored value as it was can only have been refused, so the
        // message is expected in exactly those cases.
        const bool refused = c.result == c.stored;
        EXPECT_EQ(driver.Text().find("此项最多 96 字节（UTF-8），超出的输入未接受") != std::string::npos, refused)
            << c.name;
    }
}

TEST_F(PropertyRows, SameLineIfRoomFollowsTheRowAndTheRoomLeft) {
    // Of the 400 wide content, a button of 40 leaves ample room for the next one, while a button
    // of 370 leaves 30 less the item spacing. After a property row the next item goes below,
    // whatever the room.
    const struct {
        const char* name;
        bool after_row;
        float button_width;
        bool same_line;
    } cases[] = {
        {"after a row", true, 0.0f, false},
        {"after a small button", false, 40.0f, true},
        {"too little room left", false, 400.0f - 30.0f, false},
    };
    for (const auto& c : cases) {
        bool value = false;
        float button_top = 0.0f;
        float next_top = 0.0f;
        PointerDriver driver(kWindow, [&] {
            DrawInWindow(400.0f, [&] {
                if (c.after_row) {
                    PropertyCheckbox("行", value);
                } else {
                    ImGui::Button("按钮", ImVec2(c.button_width, 0.0f));
                }
                button_top = ImGui::GetItemRectMin().y;
                SameLineIfRoom();
                // The cursor is read before the next button is drawn: a top equal to the previous
                // item's means that the line was continued.
                next_top = ImGui::GetCursorScreenPos().y;
                ImGui::Button("下一个");
            });
        });
        driver.Step();
        EXPECT_EQ(next_top == button_top, c.same_line) << c.name;
    }
}

TEST_F(PropertyRows, HintWrapsAtTheWindowEdge) {
    PointerDriver driver(kWindow, [] {
        DrawInWindow(200.0f,
                     [] { PropertyHint("%s", "说明文字会在窗口右边缘换行，不会越过窗口，这是一段很长的提示"); });
    });
    driver.Step();
    const ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
    // More than one and a half line heights means at least two lines were drawn; the second check
    // keeps the widest of them inside the work area.
    EXPECT_GT(window->DC.CursorMaxPos.y - window->DC.CursorStartPos.y, 1.5f * ImGui::GetTextLineHeight());
    EXPECT_LE(window->DC.CursorMaxPos.x, window->WorkRect.Max.x + 0.5f);
}

}  // namespace
