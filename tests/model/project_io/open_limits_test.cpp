/*
 * Checks which project files the model opens and the exact message given for those it refuses. A
 * test writes text or a JSON tree into a scratch folder, opens it with OpenFile or OpenDocument
 * and compares the error string, which is empty when OpenDocument succeeds. Together the cases fix
 * an order of refusal: file size comes before parsing, and record counts come before the content
 * of the records. Parameterised suites run the same steps over tables of bad documents and of
 * capped collections.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "model/project_file/project_document.h"
#include "model/project_io/project_file_test_support.h"

namespace {

// 64 * 1024 * 1024 bytes, the largest size that still opens.
constexpr std::size_t kLimit = 67108864;

// A valid project padded with blanks to exactly `size` bytes.
void WritePaddedProject(const std::filesystem::path& file, std::size_t size) {
    nlohmann::ordered_json document = EmptyDocument();
    document["widgets"].push_back(PlainWidget(1));
    std::string text = document.dump();
    // Guards the unsigned subtraction below, which would wrap if the text were already longer than
    // the target. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_LT(text.size(), size);
    // The blanks go in front of the final closing brace, where JSON allows whitespace. A 1000-byte
    // document would get 67107864 blanks at index 999, leaving the brace as the last byte.
    text.insert(text.size() - 1, size - text.size(), ' ');
    ASSERT_EQ(text.size(), size);
    WriteText(file, text);
}

TEST(OpenLimits, SixtyFourMebibytesOpenOneByteMoreIsRefusedBeforeParsing) {
    ScratchFolder folder;
    const auto file = folder / "big.hmi";
    WritePaddedProject(file, kLimit);
    auto hmi = NewFileModel();
    std::string error;
    EXPECT_TRUE(OpenFile(hmi, file, error)) << error;
    EXPECT_EQ(hmi->widgets.size(), 1u);

    // One byte more, and the extra byte would make the JSON invalid: the size refusal wins,
    // so the text was never parsed.
    std::string text = ReadText(file);
    text.push_back('}');
    WriteText(file, text);
    EXPECT_FALSE(OpenFile(hmi, file, error));
    EXPECT_EQ(error, "组态配置超过64MB上限");
}

// The name becomes the test's suffix, so it must be unique and hold only characters googletest
// accepts there. The text is written as it stands, and the message is compared whole, not searched
// for a part.
struct DocumentCase {
    const char* name;
    std::string text;
    std::string message;
};

class DocumentRefusal : public testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentRefusal, GivesItsMessage) {
    ScratchFolder folder;
    WriteText(folder / "p.hmi", GetParam().text);
    auto hmi = NewFileModel();
    std::string error;
    EXPECT_FALSE(OpenFile(hmi, folder / "p.hmi", error));
    EXPECT_EQ(error, GetParam().message);
}

// Columns count from 1. The truncated text has 27 characters and reports column 28, one past its
// end; 1e999 fills columns 45 to 49 and is reported at 50, after the number, while NaN is reported
// at 45, where it starts. Cases without a version still reach the later checks, because a missing
// version is accepted.
INSTANTIATE_TEST_SUITE_P(
    Files, DocumentRefusal,
    testing::Values(
        DocumentCase{"Empty", "", "组态文件打不开"}, DocumentCase{"Blank", " \n\t ", "组态文件打不开"},
        DocumentCase{"NotAnObject", "[{\"widgets\": []}]", "组态文件打不开"},
        DocumentCase{"Truncated", "{\"version\": 3, \"widgets\": [",
                     kGeneric + "（第 1 行第 28 列：project file ends early）"},
        DocumentCase{"TrailingGarbage", "{\"widgets\": []} x",
                     kGeneric + "（第 1 行第 17 列：text after the project document）"},
        DocumentCase{"Infinity", "{\"widgets\": [], \"tags\": [{\"id\": 1, \"scale\": 1e999}]}",
                     kGeneric + "（第 1 行第 50 列：number out of double range）"},
        DocumentCase{"NaNLiteral", "{\"widgets\": [], \"tags\": [{\"id\": 1, \"scale\": NaN}]}",
                     kGeneric + "（第 1 行第 45 列：syntax error in project file）"},
        DocumentCase{"InvalidUtf8", "{\"widgets\": [], \"bound_vision_project\": \"\xff\"}",
                     kGeneric + "（第 1 行第 42 列：string is not UTF-8）"},
        DocumentCase{"VersionZero", "{\"version\": 0, \"widgets\": []}", "HMI工程版本无效"},
        DocumentCase{"VersionFour", "{\"version\": 4, \"widgets\": []}",
                     "HMI工程由较新版本创建，请升级 HMI 运行程序后再打开"},
        DocumentCase{"NoWidgets", "{\"version\": 3}", "不是有效的HMI工程，控件集合缺失或格式错误"},
        DocumentCase{"WidgetsAsMap", "{\"version\": 3, \"widgets\": {}}", "不是有效的HMI工程，控件集合缺失或格式错误"},
        DocumentCase{"ComponentCounterZero", "{\"widgets\": [], \"next_component_instance_id\": 0}",
                     "组件实例编号无效"},
        DocumentCase{"RecipeCounterMax", "{\"widgets\": [], \"next_recipe_id\": 2147483647}", "配方编号无效"},
        DocumentCase{"MacroCounterNegative", "{\"widgets\": [], \"next_restricted_macro_id\": -1}",
                     "受限动作宏编号无效"},
        DocumentCase{"BadMasterBlock", "{\"widgets\": [], \"visual_masters\": {}}", "外观母版格式错误或超过512项"},
        DocumentCase{"BadAccessBlock",
                     "{\"widgets\": [], \"access\": {\"version\": 2, \"enabled\": 0, "
                     "\"idle_minutes\": 10, \"accounts\": []}}",
                     kGeneric + "（access block malformed）"},
        DocumentCase{"RecipeBlockReason", "{\"widgets\": [], \"recipes\": {}}",
                     kGeneric + "（配方集合格式或数量无效）"}),
    [](const testing::TestParamInfo<DocumentCase>& info) { return std::string(info.param.name); });

TEST(OpenLimits, MissingFileAndWhatIsNotARegularFile) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    std::string error;
    EXPECT_FALSE(OpenFile(hmi, folder / "missing.hmi", error));
    EXPECT_EQ(error, "组态工程文件不存在");
    // A directory exists but cannot be read as a file, so it gets a different message from the
    // missing path. The error string is reused, which also shows that a new refusal replaces the
    // old text.
    std::filesystem::create_directory(folder / "folder.hmi");
    EXPECT_FALSE(OpenFile(hmi, folder / "folder.hmi", error));
    EXPECT_EQ(error, "组态文件无法读取");
    // A named pipe without a writer: opening it for reading would block for good.
    ASSERT_EQ(::mkfifo((folder / "pipe.hmi").c_str(), 0600), 0);
    EXPECT_FALSE(OpenFile(hmi, folder / "pipe.hmi", error));
    EXPECT_EQ(error, "组态文件无法读取");
}

TEST(OpenLimits, VersionsOneToThreeReadTheSameKeys) {
    ScratchFolder folder;
    nlohmann::ordered_json document = EmptyDocument();
    document["widgets"].push_back(PlainWidget(5));
    // The outer braces make a list and the inner ones a single tag object.
    document["tags"] = {{{"id", 2}, {"name", "温度"}, {"scale", 0.5}}};
    std::optional<ProjectSnapshot> first;
    // The 0 is a marker for leaving the key out, not a version to write; a stored 0 is refused, as
    // the VersionZero case shows.
    for (const int version : {1, 2, 3, 0}) {
        auto hmi = NewFileModel();
        if (version == 0) {
            document.erase("version");  // absent reads as version 1
        } else {
            document["version"] = version;
        }
        ASSERT_EQ(OpenDocument(hmi, folder, document), "") << version;
        // The version 1 pass supplies the reference, and the later passes must produce an equal
        // snapshot.
        if (!first) first = hmi->CaptureSnapshot();
        EXPECT_TRUE(hmi->CaptureSnapshot() == *first) << version;
    }
}

// One row per capped collection. The record function builds a minimal record that opens for a
// given id, so a document at the cap fails only for what a test adds to it.
struct CapCase {
    const char* collection;
    int cap;
    std::function<nlohmann::ordered_json(int)> record;
    // Keys that make a record fail while it is read, and the message of that failure.
    nlohmann::ordered_json breaking_keys;
    std::string breaking_message;
};

class ObjectCap : public testing::TestWithParam<CapCase> {
protected:
    // An empty project whose capped collection holds exactly as many records as its cap allows.
    static nlohmann::ordered_json DocumentAtCap(const CapCase& c) {
        nlohmann::ordered_json document = EmptyDocument();
        nlohmann::ordered_json& list = document[c.collection];
        // Starts from an empty array, so the final count is exactly the cap whatever the blank
        // document held under this key.
        list = nlohmann::ordered_json::array();
        for (int id = 1; id <= c.cap; ++id) list.push_back(c.record(id));
        return document;
    }
};

TEST_P(ObjectCap, CapOpensOneMoreIsRefused) {
    ScratchFolder folder;
    const CapCase& c = GetParam();
    nlohmann::ordered_json document = DocumentAtCap(c);
    // An ordered_json object keeps its members in a vector, so adding another top-level key while
    // this reference is in use could leave it dangling.
    nlohmann::ordered_json& list = document[c.collection];
    auto hmi = NewFileModel();
    EXPECT_EQ(OpenDocument(hmi, folder, document), "");

    // The next unused id keeps the extra record valid, so the count alone can cause the refusal.
    // For pages, ids 1 to 1000 open and the record with id 1001 tips it over.
    list.push_back(c.record(c.cap + 1));
    auto refused = NewFileModel();
    EXPECT_EQ(OpenDocument(refused, folder, document), "工程对象数量超过安全上限");
}

// A collection over its cap is refused on its count, before a record of it is built: a file of
// empty objects would otherwise grow into gigabytes of default records first. Within the cap,
// the same broken record gives its own message.
TEST_P(ObjectCap, CountIsCheckedBeforeTheRecordsAreRead) {
    ScratchFolder folder;
    const CapCase& c = GetParam();
    nlohmann::ordered_json document = DocumentAtCap(c);
    nlohmann::ordered_json& list = document[c.collection];
    // update merges the keys into the first record and keeps its id, which is why the expected
    // page and alarm messages name record 1.
    list[0].update(c.breaking_keys);
    auto within = NewFileModel();
    EXPECT_EQ(OpenDocument(within, folder, document), c.breaking_message);

    // The first record is still broken here, so getting the count message instead of the record's
    // own proves which check runs first.
    list.push_back(nlohmann::ordered_json::object());
    auto over = NewFileModel();
    EXPECT_EQ(OpenDocument(over, folder, document), "工程对象数量超过安全上限");
}

// Each row pairs a cap with a value the reader rejects, such as 129 path points against a limit of
// 128. The collection name doubles as the test suffix.
INSTANTIATE_TEST_SUITE_P(
    Collections, ObjectCap,
    testing::Values(CapCase{"widgets",
                            10000,
                            PlainWidget,
                            {{"path_points", std::vector<nlohmann::ordered_json>(129, {{"x", 1}, {"y", 1}})}},
                            "路径节点格式无效或超过128点"},
                    CapCase{"tags",
                            100000,
                            [](int id) {
                                return nlohmann::ordered_json{{"id", id}};
                            },
                            {{"on_change_action", 11}},
                            "变量值变化事件参数无效"},
                    CapCase{"devices",
                            1024,
                            [](int id) {
                                return nlohmann::ordered_json{{"id", id}, {"transport", 0}};
                            },
                            {{"opc_security_mode", 2}},
                            "OPC UA安全配置无效"},
                    CapCase{"pages",
                            1000,
                            [](int id) {
                                return nlohmann::ordered_json{{"id", id}};
                            },
                            {{"required_role", 9}},
                            kGeneric + "（页面 第 1 条：page role out of range）"},
                    CapCase{"alarms",
                            10000,
                            [](int id) {
                                return nlohmann::ordered_json{{"id", id}, {"group", "默认"}};
                            },
                            {{"on_raised_action", 11}},
                            kGeneric + "（报警 第 1 条：event binding out of range）"}),
    [](const testing::TestParamInfo<CapCase>& info) { return std::string(info.param.collection); });

}  // namespace

namespace {

// A project whose string table holds `count` entries with seven-digit ids and keys, and `filler`
// added to each.
std::string StringTableProject(std::size_t count, const std::string& filler) {
    std::string text = "{\"version\":3,\"widgets\":[],\"localized_texts\":[";
    for (std::size_t i = 1; i <= count; ++i) {
        // Adding 1000000 keeps the ids at seven digits, so entries are equally long. Without
        // filler an entry takes 31 bytes plus a comma, and 300000 of them make about 9.6 MB, far
        // below the file size limit.
        const std::string id = std::to_string(1000000 + i);
        if (i > 1) text += ',';
        // The filler lands directly behind the key's closing quote, so it has to begin with a
        // comma unless it is empty.
        text += "{\"id\":" + id + ",\"key\":\"k" + id + "\"" + filler + "}";
    }
    text += "]}";
    return text;
}

// Entries so short that their records would take many times the file's size: the tree itself
// still fits, so the refusal comes from counting the records before they are built.
TEST(OpenLimits, StringTableWhoseRecordsWouldOutgrowTheFileIsRefusedBeforeReading) {
    ScratchFolder folder;
    const auto file = folder / "strings.hmi";
    const std::string text = StringTableProject(300000, "");
    // Shows that parsing alone succeeds, so the refusal below must come from a later step.
    ASSERT_NO_THROW(ParseProjectDocument(text));
    WriteText(file, text);
    auto hmi = NewFileModel();
    std::string error;
    EXPECT_FALSE(OpenFile(hmi, file, error));
    EXPECT_EQ(error, "组态文件格式无效或读取失败（document needs more memory than allowed）");

    // The same number of entries with real texts opens.
    WriteText(file,
              StringTableProject(300000, ",\"chinese\":\"启动按钮的提示文字\",\"english\":\"Start button hint\""));
    // Entries now take 102 bytes with their comma, about 30.6 MB in all. The count is unchanged,
    // so the earlier refusal was not a plain cap on the number of entries.
    EXPECT_TRUE(OpenFile(hmi, file, error)) << error;
    EXPECT_EQ(hmi->localized_texts.size(), 300000u);
}

}  // namespace
