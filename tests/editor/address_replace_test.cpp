/*
 * Tests replacing one direct address by another across many widgets, from parsing the typed text
 * to undoing the change. A request goes to a preview, which lists a judged row for each matching
 * widget without changing anything, and the preview then goes to apply, which changes the widgets
 * or refuses as a whole. A preview belongs to the project as it was when made, so an edit or a
 * device change in between requires a new one. The fixture gives each widget the same address D10
 * and varies one property at a time, so the differences between rows come from binding, lock,
 * device, kind or page.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "editor/address_replace.h"
#include "editor/address_replace_apply.h"
#include "editor/designer_gestures.h"
#include "editor/designer_project.h"
#include "editor/direct_address.h"
#include "editor/direct_address_tags.h"
#include "model/records/enumerations.h"

namespace {

TEST(DirectAddressText, ReadsAreaAndNumberOrRefuses) {
    struct Case {
        const char* text;
        bool ok;
        const char* area;
        int number;
    };
    // Accepted text has an area followed by a whole number; spaces and tabs are dropped and
    // letters become capitals. An area may start with a digit, as 4X does, but needs a letter, so
    // 123 is refused. The number ends at the largest int: 2147483647 is read and one more is
    // refused without wrapping.
    const Case cases[] = {
        {"D10", true, "D", 10},
        {"d 10", true, "D", 10},
        {"HD20", true, "HD", 20},
        {"4x0", true, "4X", 0},
        {"X0", true, "X", 0},
        {" m\t7 ", true, "M", 7},
        {"D2147483647", true, "D", 2147483647},
        {"123", false, "", 0},
        {"D", false, "", 0},
        {"D1.5", false, "", 0},
        {"DB1.DBW0", false, "", 0},
        {"D-1", false, "", 0},
        {"D2147483648", false, "", 0},
        {"", false, "", 0},
        {"D*", false, "", 0},
    };
    for (const Case& test : cases) {
        // Both start from values that no case expects, so a success that leaves one of them unset
        // is noticed. After a refusal they are not looked at.
        std::string area = "unchanged";
        int number = -7;
        EXPECT_EQ(ParseDirectAddress(test.text, area, number), test.ok) << test.text;
        if (test.ok) {
            EXPECT_EQ(area, test.area) << test.text;
            EXPECT_EQ(number, test.number) << test.text;
        }
    }
}

class AddressReplace : public ::testing::Test, protected DesignerProject {
protected:
    void SetUp() override {
        HmiDevice modbus;
        modbus.id = 1;
        modbus.name = "PLC 1";
        modbus.transport = kHmiTransportModbusTcp;
        HmiDevice mc = modbus;
        // Copies the first device, so id, name and transport must be replaced here to keep the two
        // distinct.
        mc.id = 2;
        mc.name = "三菱";
        mc.transport = kHmiTransportMc3eTcp;
        model->devices = {modbus, mc};
        // A shared tag on the same address D10. Widget 3 is bound to it, and the replacement must
        // not alter it through that widget.
        HmiTag tag;
        tag.id = 5;
        tag.source = kHmiSourceDevice;
        tag.device_id = 1;
        tag.address = "D10";
        model->tags = {tag};
        model->next_tag_id = 6;
        HmiPage page;
        page.id = 1;
        HmiPage second = page;
        second.id = 2;
        model->pages = {page, second};
        model->current_page_id = 1;

        Direct(1, kHmiWidgetNumericDisplay);
        Direct(2, kHmiWidgetNumericInput);  // writes through its read address
        // Direct returns a reference to the newest widget, so each special property is set before
        // the next call adds another.
        Direct(3, kHmiWidgetNumericDisplay).direct_address = false;
        model->widgets.back().tag_id = 5;
        Direct(4, kHmiWidgetNumericDisplay).locked = true;
        Direct(5, kHmiWidgetNumericDisplay, 2);
        // Carries D10 in its record like the others, yet with this action it must not appear in a
        // preview.
        HmiWidget& page_switch = Direct(6, kHmiWidgetButton);
        page_switch.button_action = 4;
        Direct(7, kHmiWidgetLamp).page_id = 2;
        model->next_widget_id = 8;
        // Runs last, when all the direct widgets are in the model, so that they are synced with
        // their tags before a test starts.
        hmi::SyncAllDirectAddressTags(*model, *editor, *host);
    }

    // The reference points into the widget vector and is good until the next push_back, which may
    // move the elements.
    HmiWidget& Direct(int id, int type, int device = 1) {
        HmiWidget widget;
        widget.id = id;
        widget.type = type;
        widget.name = "控件" + std::to_string(id);
        widget.page_id = 1;
        widget.direct_address = true;
        widget.same_rw = true;
        widget.read_device = device;
        widget.write_device = device;
        widget.read_area = "D";
        widget.read_address = 10;
        model->widgets.push_back(widget);
        return model->widgets.back();
    }

    // The tests use scope 0 for the selected widgets, 1 for the current page and 2 for the whole
    // project; endpoint 0 for reading and writing, 1 for reading and 2 for writing; and device 0
    // for no filter.
    HmiAddressReplaceRequest Request(const char* find, const char* replace, int scope = 2, int endpoint = 0,
                                     int device = 0) const {
        HmiAddressReplaceRequest request;
        request.scope = scope;
        request.endpoint = endpoint;
        request.device_filter = device;
        request.find_text = find;
        request.replace_text = replace;
        return request;
    }

    // Flattens each entry into its widget id and one string of status, endpoint and message, so a
    // mismatch in count, order or wording shows in a single comparison.
    static std::vector<std::pair<int, std::string>> Rows(const HmiAddressReplacePreview& preview) {
        std::vector<std::pair<int, std::string>> rows;
        for (const HmiAddressReplaceEntry& entry : preview.entries)
            rows.emplace_back(entry.before.id,
                              std::to_string(entry.status) + " " + entry.endpoint_label + " " + entry.message);
        return rows;
    }

    HmiAddressReplacePreview Preview(const HmiAddressReplaceRequest& request) const {
        return hmi::PreviewAddressReplace(*model, editor->selected_widget_ids, request);
    }

    bool Apply(const HmiAddressReplacePreview& preview, std::string& message) {
        return hmi::ApplyAddressReplace(*model, *editor, *host, preview, message);
    }
};

TEST_F(AddressReplace, PreviewJudgesEveryMatchingWidget) {
    const HmiAddressReplacePreview preview = Preview(Request("D10", "d 20"));
    EXPECT_EQ(preview.error, "");
    // The typed "d 20" comes back as D20. Widget 6 has no row, and widgets 3 and 4 are skipped
    // with status 1, while widget 5 has status 2, because its protocol needs a tag binding.
    const std::vector<std::pair<int, std::string>> expected = {
        {1, "0 读取 通过 · D20"},
        {2, "0 读 / 写 通过 · D20"},
        {3, "1 读取 公共变量绑定：请在变量管理修改，避免影响其它引用"},
        {4, "1 读取 已固定：跳过"},
        {5, "2 读取 此协议须通过变量绑定配置完整地址"},
        {7, "0 读取 通过 · D20"},
    };
    EXPECT_EQ(Rows(preview), expected);
    EXPECT_EQ(preview.entries[0].after.read_area, "D");
    EXPECT_EQ(preview.entries[0].after.read_address, 20);

    // Only the current page, and a shared address asked for one endpoint.
    const std::vector<std::pair<int, std::string>> read_only = {
        {1, "0 读取 通过 · D20"},
        {2, "2 读取 读写共用地址，请选“读取和写入”或先分离地址"},
        {3, "1 读取 公共变量绑定：请在变量管理修改，避免影响其它引用"},
        {4, "1 读取 已固定：跳过"},
    };
    // Compared with the rows above, the page scope drops widget 7 and the device filter drops
    // widget 5. Widget 2 turns from passed to refused, since changing its read address alone would
    // change its write address as well.
    EXPECT_EQ(Rows(Preview(Request("D10", "D20", 1, 1, 1))), read_only);

    // Widget 7 is selected too but lies on page 2 while page 1 is current, and it gives no row.
    editor->selected_widget_ids = {2, 7};
    EXPECT_EQ(Rows(Preview(Request("D10", "D20", 0, 2))),
              (std::vector<std::pair<int, std::string>>{{2, "2 写入 读写共用地址，请选“读取和写入”或先分离地址"}}));

    // A coil for an Int16 address.
    const HmiAddressReplacePreview coil = Preview(Request("D10", "0X5", 0, 0));
    ASSERT_EQ(coil.entries.size(), 1u);
    EXPECT_EQ(coil.entries[0].status, HmiAddressReplaceEntry::kInvalid);
    EXPECT_EQ(coil.entries[0].message, "位地址必须使用BOOL类型");
}

TEST_F(AddressReplace, UnusableRequestsGiveOneError) {
    // Addresses are compared after parsing, so D10 and d10 count as the same. A scope of 3 is
    // outside 0 to 2 and is reported with the same text as an address that cannot be read.
    const std::pair<HmiAddressReplaceRequest, std::string> cases[] = {
        {Request("D10", "D10"), "新旧地址相同，无须替换"},
        {Request("D10", "d10"), "新旧地址相同，无须替换"},
        {Request("123", "D20"), "请输入完整直接地址，例如 D10、HD20、M0、4X0；不支持通配符或符号路径"},
        {Request("D*", "D20"), "请输入完整直接地址，例如 D10、HD20、M0、4X0；不支持通配符或符号路径"},
        {Request("D10", "D20", 3), "请输入完整直接地址，例如 D10、HD20、M0、4X0；不支持通配符或符号路径"},
    };
    for (const auto& [request, error] : cases) {
        const HmiAddressReplacePreview preview = Preview(request);
        EXPECT_EQ(preview.error, error) << request.find_text << " -> " << request.replace_text;
        EXPECT_TRUE(preview.entries.empty());
        std::string message;
        // Applying a failed preview hands its error on, so the user sees one message whichever
        // step is tried.
        EXPECT_FALSE(Apply(preview, message));
        EXPECT_EQ(message, error);
    }
}

TEST_F(AddressReplace, ApplyChangesThePreviewedWidgetsAsOneUndoStep) {
    // A full copy, because the refusal must leave each field of each widget alone and not just the
    // addresses.
    const std::vector<HmiWidget> before = model->widgets;
    std::string message;
    // One invalid row stops the whole batch.
    EXPECT_FALSE(Apply(Preview(Request("D10", "D20")), message));
    EXPECT_EQ(message, "存在无效地址，未修改任何控件；请先修正后重新预览");
    EXPECT_EQ(model->widgets, before);

    // Filtering on device 1 removes the row of widget 5, the invalid one. The skipped rows of
    // widgets 3 and 4 remain and must not stop the batch.
    const HmiAddressReplacePreview preview = Preview(Request("D10", "D20", 2, 0, 1));
    // Three widgets change but one undo step is expected, so a single Undo brings all of them
    // back.
    const std::size_t undo_steps = model->undo_stack.size();
    ASSERT_TRUE(Apply(preview, message)) << message;
    EXPECT_EQ(message, "");
    EXPECT_EQ(model->undo_stack.size(), undo_steps + 1);
    for (int id : {1, 2, 7}) EXPECT_EQ(hmi::FindWidget(*model, id)->read_address, 20) << id;
    for (int id : {3, 4, 5, 6}) EXPECT_EQ(hmi::FindWidget(*model, id)->read_address, 10) << id;
    // The hidden read tag follows the widget.
    const HmiTag* read_tag = host->FindTag(hmi::FindWidget(*model, 1)->tag_id);
    ASSERT_NE(read_tag, nullptr);
    EXPECT_EQ(read_tag->address, "D20");

    ASSERT_TRUE(model->Undo());
    for (int id : {1, 2, 7}) EXPECT_EQ(hmi::FindWidget(*model, id)->read_address, 10) << id;
}

TEST_F(AddressReplace, ApplyRefusesAStalePreviewOrRunningCommunication) {
    HmiAddressReplacePreview preview = Preview(Request("D10", "D20", 2, 0, 1));
    std::string message;

    model->BeginEdit();
    // Widget 3 would be skipped by the replacement, but even an edit to it makes the preview
    // stale.
    hmi::FindWidget(*model, 3)->name = "改过";
    model->CommitEdit();
    EXPECT_FALSE(Apply(preview, message));
    EXPECT_EQ(message, "工程、设备或选择范围已变化，请重新预览");

    preview = Preview(Request("D10", "D20", 2, 0, 1));
    // Changed without an edit step and on the device that the filter leaves out, so the check has
    // to look at the devices themselves and not just at the edit history.
    model->devices[1].name = "改名的设备";
    EXPECT_FALSE(Apply(preview, message));
    EXPECT_EQ(message, "工程、设备或选择范围已变化，请重新预览");

    // A new preview, so the running communication is the one reason left to refuse.
    preview = Preview(Request("D10", "D20", 2, 0, 1));
    host->communication_running = true;
    EXPECT_FALSE(Apply(preview, message));
    EXPECT_EQ(message, "请停止通信并进入具有编辑权限的工作台");
    EXPECT_EQ(hmi::FindWidget(*model, 1)->read_address, 10);

    host->communication_running = false;
    // The preview from before the refusal still works, as refusing changed nothing in the project.
    EXPECT_TRUE(Apply(preview, message)) << message;
    EXPECT_FALSE(Apply(Preview(Request("D10", "D30", 2, 0, 1)), message));
    EXPECT_EQ(message, "没有可替换的直接地址") << "the locked widget and the tag binding alone are left";
}

}  // namespace
