/*
 * Checks the import of device tags from CSV and XML lists, from the text helpers up to a whole
 * file entering a project. The lower tests call the CSV functions and ParseTagXml directly; the
 * rest write a file to a temporary folder and pass it to hmi::ImportTagFile through the fixture's
 * Import, then inspect the model's tags, the tag id counter and the message. A tag is identified
 * by its name and device together, so importing a list again updates tags instead of adding them.
 * A refusal must leave both the tags and the counter as they were.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "editor/editor_windows_test_host.h"
#include "editor/tags/tag_import.h"
#include "editor/tags/tag_window.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_saver.h"
#include "model/records/enumerations.h"
#include "model/records/tag_record.h"
#include "support/temp_folder.h"

namespace {

// Tests start with devices 1 and 2, no tags and the tag counter at 1. Several import more than
// once into the same model, so tags from an earlier import are still there for the next unless the
// test clears them.
class TagImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        model->devices.clear();
        model->tags.clear();
        for (int id : {1, 2}) {
            HmiDevice device;
            device.id = id;
            device.name = "PLC " + std::to_string(id);
            model->devices.push_back(device);
        }
        model->next_tag_id = 1;
    }

    // Binary mode keeps the platform from translating line ends, so CR, LF and encoded bytes reach
    // the disk as written. The extension in the name matters, as it decides between the CSV and
    // the XML reader, and writing the same name again replaces the file.
    std::filesystem::path Write(const std::string& name, const std::string& bytes) {
        const std::filesystem::path path = folder.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    // The import's outcome: the count on success, else -1 with `error` set.
    int Import(const std::filesystem::path& path, int device = 1) {
        // The start value is neither a count nor the -1 of a refusal, so an import that succeeds
        // without setting the count shows up. After a success `error` may still hold a notice, as
        // the type word test expects.
        int imported = -7;
        const bool ok = hmi::ImportTagFile(*model, host, path, device, imported, error);
        return ok ? imported : -1;
    }

    // The device is part of the match because two devices may each have a tag of the same name.
    // The pointer leads into the model's tag list; look the tag up again after an import that may
    // add tags.
    const HmiTag* Named(const std::string& name, int device = 1) const {
        for (const HmiTag& tag : model->tags)
            if (tag.name == name && tag.device_id == device) return &tag;
        return nullptr;
    }

    // Folds both outcomes into one string, so a table can list accepted and refused texts side by
    // side: a parse of one tag reads "imported 1", a refusal reads as its message. No file or
    // model is involved.
    std::string XmlError(const std::string& xml) {
        std::vector<HmiImportedTag> tags;
        try {
            ParseTagXml(xml, tags);
        } catch (const std::runtime_error& refused) {
            return refused.what();
        }
        return "imported " + std::to_string(tags.size());
    }

    TempFolder folder{"tag-import"};
    std::unique_ptr<TestProjectModel> model = MakeModel();
    // The host is built from *model, so model has to stay declared above it: members are
    // initialised in the order of their declaration.
    TestEditorWindowsHost host{*model};
    std::string error;
};

// Every record of a CSV text as its fields, or the refusal.
std::vector<std::vector<std::string>> CsvFields(std::string_view text, std::string& error) {
    std::vector<std::vector<std::string>> records;
    std::size_t at = 0;
    std::size_t line = 1;
    std::vector<std::string> fields;
    error.clear();
    // SplitCsvLine moves `at` past the record and keeps `line` in step. The loop ends once the
    // text is used up, so a final line end adds no empty record, while an empty line in the middle
    // gives a record with one empty field. A refusal drops the records already read.
    while (at < text.size()) {
        if (!SplitCsvLine(text, at, line, fields, error)) return {};
        records.push_back(fields);
    }
    return records;
}

// A quote makes a quoted field only as the field's first byte and must close where the field
// ends; any other quote is text. No line end, CR alone included, ever joins two records.
TEST(TagCsvText, RecordsAndFieldsAsACsvReaderReadsThem) {
    using Records = std::vector<std::vector<std::string>>;
    const std::string x4096(4096, 'x');
    // The field limit counts UTF-16 code units, not bytes or characters. 4096 Han characters are
    // 4096 units in 12288 bytes, and 2048 emoji are also 4096 units, two for each, in 8192 bytes.
    // Both just fit, and one more character of either kind is refused.
    std::string han4096;
    for (int i = 0; i < 4096; ++i) han4096 += "泵";
    std::string emoji2048;
    for (int i = 0; i < 2048; ++i) emoji2048 += "\xF0\x9F\x94\xA7";
    const struct {
        std::string text;
        Records records;
        std::string refusal;
    } cases[] = {
        {"V1,12\" valve,D10,3\" line\nV2,ok,D11,x",
         {{"V1", "12\" valve", "D10", "3\" line"}, {"V2", "ok", "D11", "x"}},
         ""},
        {"Pipe1,D1,Int16,DN50 2\" pipe,2\" line", {{"Pipe1", "D1", "Int16", "DN50 2\" pipe", "2\" line"}}, ""},
        {"A,D1,12\" valve\nB,D2,z\nC,D3,5\" pipe\n",
         {{"A", "D1", "12\" valve"}, {"B", "D2", "z"}, {"C", "D3", "5\" pipe"}},
         ""},
        {"a\"b\"c,\"\"", {{"a\"b\"c", ""}}, ""},
        {"\"D1,D2\",x", {{"D1,D2", "x"}}, ""},
        {"\"say \"\"hi\"\"\",y", {{"say \"hi\"", "y"}}, ""},
        {"\"\",\"\"\"\"", {{"", "\""}}, ""},
        {",,\n a , b", {{"", "", ""}, {" a ", " b"}}, ""},
        {"c,\"x\ny\"\r\nlast\r", {{"c", "x\ny"}, {"last"}}, ""},
        {"c,\"x\r\ny\",z\nd", {{"c", "x\r\ny", "z"}, {"d"}}, ""},
        {"A,D1\rB,D2", {{"A", "D1"}, {"B", "D2"}}, ""},
        {"A,D1\r\nB,D2\rC,D3\nD,D4", {{"A", "D1"}, {"B", "D2"}, {"C", "D3"}, {"D", "D4"}}, ""},
        {"one\r\r\ntwo\n\nthree", {{"one"}, {""}, {"two"}, {""}, {"three"}}, ""},
        {"a," + x4096 + "," + han4096 + "," + emoji2048, {{"a", x4096, han4096, emoji2048}}, ""},
        {"\"abc\"def,x", {}, "CSV 第 1 行的引号没有在字段末尾闭合，标签未导入"},
        {"h\r\nA,D1\rB,\"x\ny\" z", {}, "CSV 第 3 行的引号没有在字段末尾闭合，标签未导入"},
        {"h\nA,D1,\"open\nB,D2,z\n", {}, "CSV 第 2 行的引号没有在字段末尾闭合，标签未导入"},
        {"h\rA,D1\nB,D2,\"tail", {}, "CSV 第 3 行的引号没有在字段末尾闭合，标签未导入"},
        {"h\nA," + x4096 + "x", {}, "CSV 第 2 行第 2 列的字段超过4096字符，标签未导入"},
        {"h\rA,B,\"" + han4096 + "泵\"", {}, "CSV 第 2 行第 3 列的字段超过4096字符，标签未导入"},
        {"h\n" + emoji2048 + "\xF0\x9F\x94\xA7", {}, "CSV 第 2 行第 1 列的字段超过4096字符，标签未导入"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(CsvFields(c.text, error), c.records) << c.text.substr(0, 60);
        EXPECT_EQ(error, c.refusal) << c.text.substr(0, 60);
    }
}

TEST(TagCsvText, TheFirstByteThatIsNotUtf8IsFoundWithItsLine) {
    // Lines count from 1, so 0 is free to mean that the whole text is UTF-8, which includes the
    // empty text. The overlong, surrogate and out-of-range cases have the right pattern of lead
    // and continuation bytes, so checking the pattern alone would let them through.
    const std::pair<std::string, std::size_t> cases[] = {
        {"name,comment\n泵,出口压力\n", 0},
        {"", 0},
        {"name,comment\nPump,\xB3\xF6\xBF\xDA\n", 2},  // GBK
        {"\xC0\xAF", 1},                               // overlong
        {"a\nb\nc\xE8\xAD", 3},                        // cut short
        {"a\n\xED\xA0\x80", 2},                        // surrogate
        {"a\n\xF4\x90\x80\x80", 2},                    // above U+10FFFF
    };
    for (const auto& [text, line] : cases) EXPECT_EQ(FirstNonUtf8Line(text), line) << text;
}

TEST(TagCsvText, OnlyTheUtf8ByteOrderMarkIsRemoved) {
    EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB\xBFname"), "name");
    // A full-width exclamation mark also starts with 0xEF and is text.
    EXPECT_EQ(WithoutByteOrderMark("\xEF\xBC\x81name"), "\xEF\xBC\x81name");
    // Two of the mark's three bytes are no mark and stay in the text.
    EXPECT_EQ(WithoutByteOrderMark("\xEF\xBB"), "\xEF\xBB");
}

TEST(TagCsvText, HeaderColumnsMatchCaseInsensitiveEnglishOrExactChinese) {
    // The result is a column index from 0, or -1 if no header matches. When both languages are
    // present the leftmost match wins, and header cells are not trimmed: " name" with its space
    // matches nothing.
    EXPECT_EQ(FindCsvColumn({"x", "Name"}, "name", "名称"), 1);
    EXPECT_EQ(FindCsvColumn({"NAME"}, "name", "名称"), 0);
    EXPECT_EQ(FindCsvColumn({"名称", "name"}, "name", "名称"), 0);
    EXPECT_EQ(FindCsvColumn({" name"}, "name", "名称"), -1);
}

TEST(TagCsvText, NumberedAddressesAreAddressTagsAndTheRestSymbols) {
    // This decision picks the field an imported address ends up in: a numbered one goes to
    // `address`, any other to `symbol_path` with `symbolic` set. The letter's case does not
    // matter, but the form must match completely, so D10.1 and 5X1 are symbols although D10 style
    // and 4X100 are not.
    for (const char* numbered : {"D100", "d100", "HD5", "M0", "x7", "S12", "40001", "4X100", "0x0064"})
        EXPECT_TRUE(IsNumericTagAddress(numbered)) << numbered;
    for (const char* symbol : {"DB1.DBX0.0", "D", "ns=2;s=Speed", "5X1", "W10", "D10.1", ""})
        EXPECT_FALSE(IsNumericTagAddress(symbol)) << symbol;
}

TEST_F(TagImportTest, CsvWithByteOrderMarkCrlfChineseHeadersAndQuotes) {
    // The last row has a name but no address, so it is skipped without a refusal and the count is
    // 2. The quoted name keeps its comma, and the doubled quotes in the first comment come back as
    // single ones.
    const auto path = Write("tags.csv",
                            "\xEF\xBB\xBF分组,名称,地址,数据类型,注释\r\n"
                            "泵,\"Speed, main\",D100,Float,\"说\"\"明\"\"\"\r\n"
                            "泵,Valve,DB1.DBX0.0,bool,开\r\n"
                            ",NoAddress,,int,\r\n");
    ASSERT_EQ(Import(path), 2) << error;
    const HmiTag* speed = Named("Speed, main");
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->address, "D100");
    EXPECT_FALSE(speed->symbolic);
    EXPECT_EQ(speed->value_type, kHmiValueFloat32);
    EXPECT_EQ(speed->comment, "说\"明\"");
    EXPECT_EQ(speed->group, "泵");
    EXPECT_EQ(speed->source, kHmiSourceDevice);
    EXPECT_TRUE(speed->imported);
    const HmiTag* valve = Named("Valve");
    ASSERT_NE(valve, nullptr);
    EXPECT_TRUE(valve->symbolic);
    EXPECT_EQ(valve->symbol_path, "DB1.DBX0.0");
    EXPECT_TRUE(valve->address.empty());
    EXPECT_EQ(valve->comment, "开");
    EXPECT_EQ(valve->value_type, kHmiValueBool);
}

TEST_F(TagImportTest, CsvWithoutByteOrderMarkAndEnglishHeaders) {
    // The first row shows that Word is the unsigned type; the second leaves the type empty and
    // gets Int16.
    const auto path = Write("tags.CSV", "Name,Address,Data Type\nA,40001,Word\nB,M3,\n");
    ASSERT_EQ(Import(path), 2) << error;
    EXPECT_EQ(Named("A")->value_type, kHmiValueUInt16);
    EXPECT_EQ(Named("B")->value_type, kHmiValueInt16);
    EXPECT_EQ(Named("B")->address, "M3");
}

TEST_F(TagImportTest, NewTagsAreWritableOnlyWhenTheFileSaysSo) {
    // "1" and "读写" grant writing, "只读" and an empty cell do not: a new tag without a clear
    // permission stays read-only.
    const auto path = Write("tags.csv", "name,address,writable\nA,D1,1\nB,D2,只读\nC,D3,\nD,D4,读写\n");
    ASSERT_EQ(Import(path), 4) << error;
    EXPECT_TRUE(Named("A")->writable);
    EXPECT_FALSE(Named("B")->writable);
    EXPECT_FALSE(Named("C")->writable);
    EXPECT_TRUE(Named("D")->writable);
}

TEST_F(TagImportTest, ReimportUpdatesWhatTheFileCarriesAndKeepsHandMadeSettings) {
    const auto path = Write("tags.csv", "name,address,data type,comment\nSpeed,D100,INT32,first\nLevel,D200,REAL,\n");
    ASSERT_EQ(Import(path), 2) << error;
    // The same name on device 2 must come through the imports into device 1 untouched; its scale
    // of 5.0 would give a mix-up away.
    HmiTag other_device;
    other_device.id = 90;
    other_device.name = "Speed";
    other_device.device_id = 2;
    other_device.scale = 5.0;
    model->tags.push_back(other_device);
    model->next_tag_id = 91;
    // Named returns a const tag, so the host's lookup by id supplies the one to edit. The settings
    // changed below have no column in the file and must outlive the next import.
    HmiTag* speed = host.FindTag(Named("Speed")->id);
    const int speed_id = speed->id;
    speed->scale = 10.0;
    speed->offset = -3.0;
    speed->word_order = 1;
    speed->writable = false;
    speed->on_change_delta = 2.5;
    const int ids_before = model->next_tag_id;

    Write("tags.csv", "name,address,data type,comment\nSpeed,D102,INT32,second\nLevel,D200,REAL,\n");
    ASSERT_EQ(Import(path), 2) << error;
    EXPECT_EQ(model->tags.size(), 3u);
    // The counter moves by one for each imported row even when the row only updates a tag: two
    // rows take it from 91 to 93 while the list stays at three tags. Existing tags keep their ids.
    EXPECT_EQ(model->next_tag_id, ids_before + 2);
    // Looked up again by id, since the import may have moved the tags, and to show that the
    // updated tag is still the same one.
    speed = host.FindTag(speed_id);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->name, "Speed");
    EXPECT_EQ(speed->address, "D102");
    EXPECT_EQ(speed->comment, "second");
    EXPECT_DOUBLE_EQ(speed->scale, 10.0);
    EXPECT_DOUBLE_EQ(speed->offset, -3.0);
    EXPECT_EQ(speed->word_order, 1);
    EXPECT_FALSE(speed->writable);
    EXPECT_DOUBLE_EQ(speed->on_change_delta, 2.5);
    EXPECT_DOUBLE_EQ(Named("Speed", 2)->scale, 5.0);

    // The file may still change the write permission when it carries it.
    Write("tags.csv", "name,address,writable\nSpeed,D102,yes\n");
    ASSERT_EQ(Import(path), 1) << error;
    EXPECT_TRUE(host.FindTag(speed_id)->writable);
}

// A tag the import makes, or one it turns into a device tag, has never been read: no value is
// shown as good until the first reading comes.
TEST_F(TagImportTest, MadeOrReroutedTagsAwaitTheirFirstReading) {
    // Level begins as a valid internal tag on device 1. The import finds it by name and device and
    // reroutes it to D2, so the cleared flag and the waiting status seen below are the import's
    // doing.
    HmiTag internal;
    internal.id = 50;
    internal.name = "Level";
    internal.device_id = 1;
    internal.address = "内部";
    model->tags.push_back(internal);
    model->next_tag_id = 51;
    ASSERT_TRUE(Named("Level")->valid) << "an internal tag holds its own value";
    const auto path =
        Write("tags.csv", "name,address,data type\nSpeed,D100,INT\nValve,DB1.DBX0.0,BOOL\nLevel,D2,REAL\n");
    ASSERT_EQ(Import(path), 3) << error;
    for (const char* name : {"Speed", "Valve", "Level"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(Named(name), nullptr);
        EXPECT_EQ(Named(name)->source, kHmiSourceDevice);
        EXPECT_FALSE(Named(name)->valid);
        EXPECT_EQ(Named(name)->status, "等待首次读取");
    }
}

// The Int16 the import falls back to for a type word it does not know is told, with the count and
// the first row's line; an empty word names no type and a row that makes no tag is not counted.
TEST_F(TagImportTest, TypeWordsNotRecognisedAreToldWithTheirCountAndFirstLine) {
    const struct {
        const char* csv;
        const char* notice;
        std::vector<std::pair<const char*, int>> types;
    } cases[] = {
        {"name,address,数据类型\nA,D1,Float\nB,D2,布尔\nC,D3,\nD,D4,浮点\nE,D5,INT16\nF,,双字\n",
         "2 行的数据类型未识别，已按 Int16 导入，请核对（首个：第 3 行“布尔”）",
         {{"A", kHmiValueFloat32},
          {"B", kHmiValueInt16},
          {"C", kHmiValueInt16},
          {"D", kHmiValueInt16},
          {"E", kHmiValueInt16}}},
        {"name,address,data type\nA,D1,int\nB,D2,Short\nC,D3,word\nD,D4,bit\nE,D5,\n",
         "",
         {{"A", kHmiValueInt16}, {"B", kHmiValueInt16}, {"C", kHmiValueUInt16}, {"D", kHmiValueBool}}},
        {"name,address\nA,D1\n", "", {{"A", kHmiValueInt16}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        // Without this a tag left by the previous list could answer for a row that this one failed
        // to import.
        model->tags.clear();
        ASSERT_GE(Import(Write("types.csv", c.csv)), 1) << error;
        EXPECT_EQ(error, c.notice);
        for (const auto& [name, type] : c.types) EXPECT_EQ(Named(name)->value_type, type) << name;
    }
}

TEST_F(TagImportTest, FileSizeBoundaryIsSixteenMebibytes) {
    // Rows of tags with long comments, the last one padded to the exact size.
    const auto row = [](int n) { return "T" + std::to_string(n) + ",D1,"; };
    std::string bytes = "name,address,comment\n";
    int rows = 0;
    // Rows are added until at most 4096 bytes remain, so the closing row's comment stays within
    // the field limit. A full row takes at most about 4006 bytes and the loop runs only with more
    // than 4096 left, so some 90 bytes always remain for the closing row and the subtraction below
    // cannot wrap.
    while (kMaxTagFileBytes - bytes.size() > kMaxTagFieldUnits) {
        bytes += row(rows) + std::string(kMaxTagFieldUnits - 100, 'x') + "\n";
        ++rows;
    }
    bytes += row(rows) + std::string(kMaxTagFileBytes - bytes.size() - row(rows).size() - 1, 'x') + "\n";
    ASSERT_EQ(bytes.size(), kMaxTagFileBytes);
    ASSERT_EQ(Import(Write("exact.csv", bytes)), rows + 1) << error;
    // The extra byte goes in front of the last line end and lengthens the last comment, which is
    // still below the field limit. The file's size is therefore the sole ground for the refusal.
    bytes.insert(bytes.end() - 1, 'x');
    EXPECT_EQ(Import(Write("over.csv", bytes)), -1);
    EXPECT_EQ(error, "标签文件不可读或超过16MB");
}

// A line is bounded before it grows: a file of commas stops at the 33rd field of its first line.
TEST_F(TagImportTest, ALineOfTooManyFieldsIsRefusedWithItsLine) {
    // "A,D1" has one comma and 30 more follow, so 31 commas make exactly 32 fields. With 31 added
    // commas a row has 33 and is refused.
    const std::string row32 = "A,D1" + std::string(30, ',') + "\n";
    const struct {
        std::string csv;
        const char* refusal;  // nullptr: imports
    } cases[] = {
        {std::string(kMaxTagFileBytes, ','), "CSV 第 1 行超过 32 列，标签未导入"},
        {"name,address" + std::string(30, ',') + "\n" + row32, nullptr},
        {"name,address\n" + row32 + "B,D2" + std::string(31, ',') + "\n", "CSV 第 3 行超过 32 列，标签未导入"},
    };
    for (const auto& c : cases) {
        model->tags.clear();
        const int result = Import(Write("wide.csv", c.csv));
        if (c.refusal == nullptr) {
            EXPECT_EQ(result, 1) << error;
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, c.refusal);
            EXPECT_TRUE(model->tags.empty());
        }
    }
}

TEST_F(TagImportTest, RefusalsLeaveTheTagsAlone) {
    const auto csv = Write("tags.csv", "name,address\nA,D1\n");
    // Device 0 stands for no choice and 9 is not in the project; both get the same message.
    EXPECT_EQ(Import(csv, 0), -1);
    EXPECT_EQ(error, "请先选择标签所属设备");
    EXPECT_EQ(Import(csv, 9), -1);
    EXPECT_EQ(error, "请先选择标签所属设备");
    EXPECT_EQ(Import(Write("empty.csv", "name,address\n,D1\n")), -1);
    EXPECT_EQ(error, "没有识别到标签。XML节点需包含 Name 与 Address/Symbol 属性；也可导入威纶通CSV标签库。");
    EXPECT_EQ(Import(folder.path() / "missing.csv"), -1);
    EXPECT_EQ(error, "标签文件不可读或超过16MB");
    // Only ".csv" and ".CSV" are CSV; any other spelling is read as XML.
    EXPECT_EQ(Import(Write("mixed.Csv", "name,address\nA,D1\n")), -1);
    EXPECT_EQ(error, "XML格式错误或包含禁止的DTD/外部实体，标签未导入");
    // Kept to the end, because it spoils the counter for further imports in this test. The file
    // itself is the good one from above, so the lack of ids alone refuses it.
    model->next_tag_id = HmiProjectModel::kMaxId;
    EXPECT_EQ(Import(csv), -1);
    EXPECT_EQ(error, "标签编号已用尽");
    EXPECT_TRUE(model->tags.empty());
}

TEST_F(TagImportTest, InchMarksAndLoneCarriageReturnsLoseNoRow) {
    // Five rows, the second with the comment 12" valve: every row imports as written.
    const std::filesystem::path fixture =
        std::filesystem::path(RIDIDOD_SOURCE_DIR) / "tests/editor/fixtures/tags_inch_mark.csv";
    ASSERT_EQ(Import(fixture), 5) << error;
    EXPECT_EQ(Named("Valve2")->comment, "12\" valve");
    EXPECT_EQ(Named("Temp5")->address, "D106");

    // With two inch marks in one row, a reader that paired them would swallow the comma and the
    // address D10 between them. The address column is placed between comment and group to show
    // that.
    const auto two_marks = Write("two.csv", "name,comment,address,group\nV1,12\" valve,D10,3\" line\nV2,ok,D11,x\n");
    ASSERT_EQ(Import(two_marks), 2) << error;
    EXPECT_EQ(Named("V1")->comment, "12\" valve");
    EXPECT_EQ(Named("V1")->group, "3\" line");
    EXPECT_EQ(Named("V2")->address, "D11");

    const auto pipe =
        Write("pipe.csv", "name,address,data type,comment,group\nPipe1,D1,Int16,DN50 2\" pipe,2\" line\n");
    ASSERT_EQ(Import(pipe), 1) << error;
    EXPECT_EQ(Named("Pipe1")->comment, "DN50 2\" pipe");
    EXPECT_EQ(Named("Pipe1")->group, "2\" line");

    // The header ends in LF and the first row in a lone CR. If the CR were taken as text, B would
    // disappear into A's address and the count would be 1.
    const auto lone_cr = Write("cr.csv", "name,address\nA,D1\rB,D2\n");
    ASSERT_EQ(Import(lone_cr), 2) << error;
    EXPECT_EQ(Named("A")->address, "D1");
    EXPECT_EQ(Named("B")->address, "D2");
}

// The direct-address synchronisation knows its hidden tags by name alone and removes those no
// widget uses: an imported tag of such a name would vanish at the next editing frame.
TEST_F(TagImportTest, NamesOfHiddenDirectAddressTagsAreRefused) {
    // A reserved name is "@控件", at least one digit, then "_读" or "_写", and nothing after it. A
    // trailing space, a letter among the digits or a missing "@" makes it an ordinary name.
    const struct {
        const char* name;
        bool reserved;
    } names[] = {{"@控件99_读", true},  {"@控件0_写", true},  {"@控件99_读 ", false}, {"@控件_读", false},
                 {"@控件9a_写", false}, {"控件99_读", false}, {"@控件99_写x", false}, {"@控件99", false}};
    for (const auto& [name, reserved] : names) EXPECT_EQ(IsDirectAddressTagName(name), reserved) << name;

    // Pump comes first and is a proper row, yet the tag list stays empty and the counter at 1: the
    // reserved name refuses the file as a whole.
    EXPECT_EQ(Import(Write("hidden.csv", "name,address\nPump,D1\n@控件99_读,D500\n")), -1);
    EXPECT_EQ(error, ReservedTagNameMessage("@控件99_读") + "，标签未导入");
    EXPECT_EQ(Import(Write("hidden.xml", "<tags><tag name=\"@控件7_写\" address=\"D1\" type=\"int\"/></tags>")), -1);
    EXPECT_EQ(error, ReservedTagNameMessage("@控件7_写") + "，标签未导入");
    EXPECT_TRUE(model->tags.empty());
    EXPECT_EQ(model->next_tag_id, 1);
}

TEST_F(TagImportTest, CsvAndXmlShareOneFieldLimit) {
    const std::string longest(kMaxTagFieldUnits, 'n');
    ASSERT_EQ(Import(Write("fits.csv", "name,address\n" + longest + ",D1\n")), 1) << error;
    EXPECT_EQ(Import(Write("long.csv", "name,address\nA,D1\n" + longest + "n,D2\n")), -1);
    EXPECT_EQ(error, "CSV 第 3 行第 1 列的字段超过4096字符，标签未导入");
    EXPECT_EQ(Import(Write("long.xml", "<tags>\n<tag name=\"A\" type=\"int\"\n address=\"" + longest + "n\"/></tags>")),
              -1);
    EXPECT_EQ(error.rfind("XML 第 3 行第 ", 0), 0u) << error;
    EXPECT_NE(error.find("列的字段超过4096字符，标签未导入"), std::string::npos) << error;
    // The one tag is from the first file; neither refused file added the rows it could have read.
    EXPECT_EQ(model->tags.size(), 1u);
}

// Each code unit of an ASCII text in UTF-16, low byte first or high byte first.
std::string Utf16(std::string_view ascii, bool little_endian) {
    // Works for ASCII alone: the high byte of such a code unit is zero, so it is written as a
    // constant.
    std::string out;
    for (const char c : ascii) {
        out += little_endian ? c : '\0';
        out += little_endian ? '\0' : c;
    }
    return out;
}

TEST_F(TagImportTest, ATagListThatIsNotUtf8IsRefusedNamingItsEncoding) {
    // A GBK export: an ASCII header, Chinese comments from line 2 on.
    const std::filesystem::path fixture =
        std::filesystem::path(RIDIDOD_SOURCE_DIR) / "tests/editor/fixtures/tags_gbk.csv";
    EXPECT_EQ(Import(fixture), -1);
    EXPECT_EQ(error, "CSV 第 2 行为 GBK 编码，请另存为 UTF-8 后再导入，标签未导入");
    EXPECT_TRUE(model->tags.empty());
    const std::string list = "Name,Address\r\nA,D1\r\n";
    // The UTF-16 texts come with and without a byte-order mark, so the encoding has to be
    // recognised from the zero bytes too. The UTF-32LE mark begins with the same FF FE as the
    // UTF-16LE one and must be told apart from it. In the last text E9 is followed by a comma, 2C,
    // which cannot be the second byte of a GBK pair, as those start at 40.
    const std::pair<std::string, std::string> cases[] = {
        // The same bytes behind a UTF-8 byte-order mark are no more UTF-8.
        {"\xEF\xBB\xBFName,Address\nA,D1\nB\xC4\xE3,D2\n", "CSV 第 3 行为 GBK 编码"},
        {"\xFF\xFE" + Utf16(list, true), "CSV 为 UTF-16LE 编码"},
        {"\xFE\xFF" + Utf16(list, false), "CSV 为 UTF-16BE 编码"},
        {Utf16(list, true), "CSV 为 UTF-16LE 编码"},
        {Utf16(list, false), "CSV 为 UTF-16BE 编码"},
        {std::string("\xFF\xFE\0\0", 4) + "N\0\0\0", "CSV 为 UTF-32LE 编码"},
        // Latin-1: an e with an accent before a comma is neither UTF-8 nor GBK.
        {"Name,Address,Comment\nA,D1,Caf\xE9,\n", "CSV 第 2 行不是 UTF-8 编码"},
    };
    for (const auto& [bytes, found] : cases) {
        EXPECT_EQ(Import(Write("encoded.csv", bytes)), -1);
        EXPECT_EQ(error, found + "，请另存为 UTF-8 后再导入，标签未导入");
        EXPECT_TRUE(model->tags.empty());
    }
}

// A list exported from several program scopes repeats names: which row was meant is the user's
// choice, so the file is refused with both lines, as an XML list is.
TEST_F(TagImportTest, ANameRepeatedInOneCsvIsRefusedWithBothLines) {
    // Pump already exists with address D9, which is no repeat by itself: names are compared within
    // the file. After each refusal the address must still be D9 and the counter 2, so not even the
    // first of the repeated rows was applied.
    HmiTag existing;
    existing.id = 1;
    existing.name = "Pump";
    existing.device_id = 1;
    existing.address = "D9";
    model->tags = {existing};
    model->next_tag_id = 2;
    const struct {
        const char* csv;
        const char* refusal;
    } cases[] = {
        {"name,address\nPump,D1\nValve,D2\nPump,D3\n", "CSV 第 2 行与第 4 行的标签名称重复: Pump，标签未导入"},
        // Lines are counted as the file has them: a comment that holds a line break takes two.
        {"name,address,comment\r\nA,D1,\"one\r\ntwo\"\r\nA,D2,x\r\n",
         "CSV 第 2 行与第 4 行的标签名称重复: A，标签未导入"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Import(Write("repeat.csv", c.csv)), -1) << c.csv;
        EXPECT_EQ(error, c.refusal);
        ASSERT_EQ(model->tags.size(), 1u);
        EXPECT_EQ(model->tags.front().address, "D9");
        EXPECT_EQ(model->next_tag_id, 2);
    }
    // A row the import skips (no address) repeats nothing; the same name on two devices is no repeat.
    ASSERT_EQ(Import(Write("skipped.csv", "name,address\nPump,D1\nPump,\n")), 1) << error;
    ASSERT_EQ(Import(Write("other.csv", "name,address\nPump,D5\n"), 2), 1) << error;
    EXPECT_EQ(model->tags.size(), 2u);
}

TEST_F(TagImportTest, TheProjectTagCapIsCheckedBeforeAnythingChanges) {
    // Makes count rows with distinct names: T1 up to count - 1, then last_name. The reserve suits
    // the longest row, "T100000,D100000\n", which is 16 bytes.
    const auto listing = [](int count, const std::string& last_name) {
        std::string csv = "name,address\n";
        csv.reserve(static_cast<std::size_t>(count) * 16);
        for (int i = 1; i < count; ++i) csv += "T" + std::to_string(i) + ",D" + std::to_string(i) + "\n";
        return csv + last_name + ",D0\n";
    };
    const auto over = Write("over.csv", listing(100001, "T100001"));
    // There are two checks with messages of their own. This one refuses a file that exceeds the
    // cap by itself; the later one adds the file's new tags to those in the project, 100000 + 1 =
    // 100001.
    EXPECT_EQ(Import(over), -1);
    EXPECT_EQ(error, "CSV 标签超过工程上限 100000 个，标签未导入");
    EXPECT_TRUE(model->tags.empty());
    EXPECT_EQ(model->next_tag_id, 1);

    ASSERT_EQ(Import(Write("full.csv", listing(100000, "T100000"))), 100000) << error;
    EXPECT_EQ(model->tags.size(), 100000u);
    // Importing it again only updates; one more new tag is one too many.
    ASSERT_EQ(Import(Write("again.csv", listing(100000, "T100000"))), 100000) << error;
    EXPECT_EQ(Import(Write("one_more.csv", "name,address\nNew,D1\n")), -1);
    EXPECT_EQ(error, "导入后标签将达 100001 个，超过工程上限 100000 个，标签未导入");
    EXPECT_EQ(model->tags.size(), 100000u);
    // The same name on another device is another tag.
    EXPECT_EQ(Import(Write("other.csv", "name,address\nT1,D1\n"), 2), -1);
}

// Two ordinary 50,000-row lists: with the rest of the project the second would make a file the
// save cannot write, so it is refused before anything changes, with the size it would give.
TEST_F(TagImportTest, AnImportTheSaveCouldNotWriteIsRefused) {
    const auto listing = [](const std::string& prefix) {
        std::string csv = "name,address,data type,group,comment\n";
        for (int i = 0; i < 50000; ++i)
            csv += prefix + std::to_string(i) + ",D" + std::to_string(i) + ",Int16,工位" + std::to_string(i % 50) +
                   ",加热段温度反馈\n";
        return csv;
    };
    // The filled project leaves room under the 67108864 bytes for one list of 50,000 tags but not
    // for two. The limit on the number of tags plays no part, since both lists together make
    // exactly the 100000 allowed.
    FillProjectFileTo(*model, 30000000);
    ASSERT_EQ(Import(Write("first.csv", listing("A"))), 50000) << error;
    const int ids = model->next_tag_id;

    EXPECT_EQ(Import(Write("second.csv", listing("B"))), -1);
    // The size in the middle of the message is not fixed here, so the text before and after it is
    // compared separately.
    EXPECT_EQ(error.rfind("导入后工程文件将达 ", 0), 0u) << error;
    EXPECT_TRUE(EndsWith(error, "超过 64MB 上限（67108864 字节），将无法保存，标签未导入")) << error;
    EXPECT_EQ(model->tags.size(), 50000u);
    EXPECT_EQ(model->next_tag_id, ids);
    // The same list again only updates: it is measured as such and accepted.
    ASSERT_EQ(Import(Write("again.csv", listing("A"))), 50000) << error;
    const auto file = folder.path() / "project.hmi";
    const std::uintmax_t measured = MeasureProjectFile(*model, file);
    // The estimate may be too high but never too low: if it fell below the measured size, an
    // import could be accepted that the save then fails to write.
    EXPECT_GE(ProjectFileBytesAtMost(*model), measured);

    std::string save_error;
    // Turned off so that the save is a plain write of the project file, whose size on disk must
    // equal the measured one.
    HmiBackupPolicy no_backup;
    no_backup.enabled = false;
    ASSERT_TRUE(SaveProjectFile(*model, model->SavedAccess(), file, save_error, no_backup)) << save_error;
    EXPECT_EQ(std::filesystem::file_size(file), measured);
}

TEST_F(TagImportTest, XmlAliasesAndEncodings) {
    // Element and attribute names are matched without regard to case or namespace prefix, and tags
    // may lie inside other elements. Folder fills the group and Remark the comment. V carries both
    // an address and a symbol path, and the address wins.
    const auto utf8 = Write("utf8.xml",
                            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<Tags xmlns:p=\"urn:x\"><Group><p:Tag Name=\"电机\" Symbol=\"ns=2;s=M\" Type=\"dword\" "
                            "Folder=\"F\" Remark=\"r\" Writable=\"true\"/></Group>"
                            "<Variable name=\"V\" address=\"D5\" symbolpath=\"ignored\" datatype=\"int\"/></Tags>");
    ASSERT_EQ(Import(utf8), 2) << error;
    const HmiTag* motor = Named("电机");
    ASSERT_NE(motor, nullptr);
    EXPECT_EQ(motor->symbol_path, "ns=2;s=M");
    EXPECT_EQ(motor->value_type, kHmiValueUInt32);
    EXPECT_EQ(motor->group, "F");
    EXPECT_EQ(motor->comment, "r");
    EXPECT_TRUE(motor->writable);
    EXPECT_EQ(Named("V")->address, "D5");
    EXPECT_EQ(Named("V")->value_type, kHmiValueInt16);

    // UTF-16 little-endian with its byte-order mark.
    const std::u16string text =
        u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><tags><tag name=\"水位\" address=\"D9\" type=\"dint\"/></tags>";
    // The mark FF FE announces low byte first, so the loop below must write each unit's low byte
    // before its high byte.
    std::string utf16 = "\xFF\xFE";
    for (char16_t unit : text) {
        utf16 += static_cast<char>(unit & 0xFF);
        utf16 += static_cast<char>(unit >> 8);
    }
    ASSERT_EQ(Import(Write("utf16.xml", utf16)), 1) << error;
    EXPECT_EQ(Named("水位")->value_type, kHmiValueInt32);

    // GBK: "电机" is B5 E7 BB FA; the name updates the tag read from the UTF-8 file.
    const std::string gbk =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><tags><tag name=\"\xB5\xE7\xBB\xFA\" "
        "address=\"D7\" type=\"real\"/></tags>";
    ASSERT_EQ(Import(Write("gbk.xml", gbk)), 1) << error;
    EXPECT_EQ(Named("电机")->address, "D7");
    // The three files give four tag entries, but the GBK name decodes to one already present, so
    // 电机, V and 水位 remain. Its address changes from a symbol to the numbered D7.
    EXPECT_EQ(model->tags.size(), 3u);
}

TEST_F(TagImportTest, XmlRefusalsImportNothing) {
    const std::string fine = "<tag name=\"A\" address=\"D1\" type=\"int\"/>";
    const auto tags_of = [](const std::string& body) { return "<tags>" + body + "</tags>"; };
    std::string many_attributes = "<tag name=\"A\" address=\"D1\" type=\"int\"";
    // Name, address and type plus these 29 make 32 attributes, the most a tag may have. The case
    // that appends b has 33 and is refused.
    for (int i = 0; i < 29; ++i) many_attributes += " a" + std::to_string(i) + "=\"\"";
    const struct {
        std::string xml;
        const char* message;
    } cases[] = {
        {"<!DOCTYPE tags [<!ENTITY e \"x\">]>" + tags_of(fine), "XML格式错误或包含禁止的DTD/外部实体，标签未导入"},
        {"<tags><tag name=\"A\"", "XML格式错误或包含禁止的DTD/外部实体，标签未导入"},
        {tags_of("<tag name=\"A\" NAME=\"B\" address=\"D1\" type=\"int\"/>"), "XML标签属性重复"},
        {tags_of(many_attributes + " b=\"\"/>"), "XML标签属性过多"},
        {tags_of(many_attributes + "/>"), "imported 1"},
        {tags_of("<tag name=\"A\" type=\"int\"/>"), "XML标签缺少Name或Address/Symbol属性"},
        {tags_of("<tag name=\"A\" address=\"D1\" type=\"short\"/>"), "XML标签的数据类型不支持: short"},
        {tags_of("<tag name=\"A\" address=\"D1\"/>"), "XML标签的数据类型不支持: "},
        {tags_of(fine + fine), "XML 第 1 行标签名称重复: A（首次在第 1 行）"},
        {"<tags>\n" + fine + "\n\n" + fine + "</tags>", "XML 第 4 行标签名称重复: A（首次在第 2 行）"},
        {"<tags>\r" + fine + "\r\r" + fine + "</tags>", "XML 第 4 行标签名称重复: A（首次在第 2 行）"},
        {tags_of(fine + std::string(70000, '\n') + fine), "XML 第 70001 行标签名称重复: A（首次在第 1 行）"},
        {"<tags>\r\n" + fine + "\r\n<tag\r\nname=\"A\"\r\naddress=\"D1\" type=\"int\"/></tags>",
         "XML 第 3 行标签名称重复: A（首次在第 2 行）"},
        {"<tags>\r<tag name=\"A" + std::string(1, '\0') + "\" address=\"D1\" type=\"int\"/></tags>",
         "XML 第 2 行含 NUL 字节（0x00），标签未导入"},
        {"<tags>\n<tag name=\"A" + std::string(1, '\0') + "\" address=\"D1\" type=\"int\"/></tags>",
         "XML 第 2 行含 NUL 字节（0x00），标签未导入"},
        {tags_of("<tag name=\"" + std::string(4097, 'n') + "\" address=\"D1\" type=\"int\"/>"),
         "XML 第 1 行第 4149 列的字段超过4096字符，标签未导入"},
        {tags_of("<tag name=\"\xC3\" address=\"D1\" type=\"int\"/>"), "XML字符编码无效"},
        {"<tags><other/></tags>", "没有标签：需Tag节点及Name、Address、DataType属性"},
        {"", "标签XML为空或超过16MB"},
    };
    for (const auto& c : cases) EXPECT_EQ(XmlError(c.xml), c.message) << c.xml.substr(0, 80);
}

TEST_F(TagImportTest, XmlDepthAndTagCountLimits) {
    // The tag is itself a level: nested(64) is 63 <g> elements around it, the deepest text
    // accepted. One level more gets the general format message.
    const auto nested = [](int depth) {
        std::string xml;
        for (int i = 1; i < depth; ++i) xml += "<g>";
        xml += "<tag name=\"A\" address=\"D1\" type=\"int\"/>";
        for (int i = 1; i < depth; ++i) xml += "</g>";
        return xml;
    };
    EXPECT_EQ(XmlError(nested(64)), "imported 1");
    EXPECT_EQ(XmlError(nested(65)), "XML格式错误或包含禁止的DTD/外部实体，标签未导入");

    const auto listing = [](int count) {
        std::string xml = "<tags>";
        for (int i = 0; i < count; ++i) xml += "<tag name=\"T" + std::to_string(i) + "\" address=\"D1\" type=\"int\"/>";
        return xml + "</tags>";
    };
    // An XML list has a cap of its own, 10000 tags, a tenth of what the project and a CSV list may
    // hold. One tag too many refuses them all.
    EXPECT_EQ(Import(Write("many.xml", listing(10001))), -1);
    EXPECT_EQ(error, "标签最多10000个");
    EXPECT_TRUE(model->tags.empty());
    EXPECT_EQ(Import(Write("most.xml", listing(10000))), 10000) << error;
}

// Bytes that are no tag list at all: XML is refused with one of its messages, CSV yields only
// rows that carry a name and an address.
TEST(TagImportHostileBytes, RandomContentIsRefusedOrSkipped) {
    // The fixed seed repeats the same texts on each run with a given standard library, so a
    // failing round can be run again.
    std::mt19937 random(38);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        std::string bytes(static_cast<std::size_t>(1 + round * 37), '\0');
        for (char& c : bytes) c = static_cast<char>(byte(random));
        // Even rounds put the bytes inside a name attribute, so that the parser gets past the
        // opening element before it meets them; odd rounds hand over the raw bytes. Sizes grow
        // from 1 byte to 1 + 199 * 37 = 7364.
        if (round % 2 == 0) bytes = "<tags><tag name=\"" + bytes + "\" address=\"D1\" type=\"int\"/></tags>";
        std::vector<HmiImportedTag> tags;
        // A parse that succeeds is fine too. An exception of another type is not caught here and
        // fails the test.
        try {
            ParseTagXml(bytes, tags);
        } catch (const std::runtime_error& refused) {
            EXPECT_EQ(std::string(refused.what()).rfind("XML", 0) == 0 ||
                          std::string(refused.what()).rfind("没有标签", 0) == 0,
                      true)
                << refused.what();
        }
        std::vector<HmiImportedTag> rows;
        std::string error;
        if (!ReadTagCsv(bytes, rows, error)) {
            EXPECT_EQ(error.rfind("CSV ", 0), 0u) << error;
            // A refused CSV must not hand back the rows it read before the bad one.
            EXPECT_TRUE(rows.empty());
        }
        for (const HmiImportedTag& row : rows) {
            EXPECT_FALSE(row.name.empty());
            EXPECT_FALSE(row.address.empty());
        }
    }
}

}  // namespace

// The import's bound holds for every kind of row in any order: numeric and symbolic addresses,
// written-to and read-only, long texts after short ones and the other way round, updates of
// tags already there.
TEST_F(TagImportTest, TheImportsGrowthBoundsWhatTheFileGrows) {
    ASSERT_EQ(Import(Write("first.csv", "name,address\nKept,D1\n")), 1) << error;
    const auto file = folder.path() / "project.hmi";
    const std::uintmax_t before = MeasureProjectFile(*model, file);
    // The awkward texts are here because quotes, backslashes, tabs and line breaks may take more
    // room in the project file than in memory, and the bound has to cover that. Kept is already in
    // the project and changes from a numbered address to a symbol, so something is removed as well
    // as added.
    const std::vector<HmiImportedTag> rows = {
        {"Long\"Name\\With\tEscapes" + std::string(300, 'x'), "DB1.DBX0.0", "Bool", "组" + std::string(200, 'g'),
         "注释\n" + std::string(500, 'c'), true},
        {"Short", "D2", "", "", "", std::nullopt},
        {"Symbolic", "Main.Program.Motor.Speed", "Real", "", "", false},
        {"Kept", "Line.Symbol", "Int32", "g", "updated", true},
        {"Numeric", "40001", "UInt16", "", "", std::nullopt},
    };
    // Must be computed before the import: it compares the rows with the tags as they stand, and
    // afterwards all five would count as updates.
    const TagImportFileChange change = ImportFileChange(model->tags, model->next_tag_id, 1, rows);
    std::string csv = "name,address,data type,group,comment,writable\n";
    for (const HmiImportedTag& row : rows) {
        // Doubles the quotes and encloses the field, so that the line break in the first comment
        // and the quote in the first name come through the CSV reader as written.
        const auto quoted = [](const std::string& text) {
            std::string out = "\"";
            for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
            return out + "\"";
        };
        // A row without a permission writes an empty cell, which is not the same as 0: the empty
        // cell says nothing about writing, the 0 forbids it.
        csv += quoted(row.name) + "," + quoted(row.address) + "," + quoted(row.data_type) + "," + quoted(row.group) +
               "," + quoted(row.comment) + "," + (row.writable ? (*row.writable ? "1" : "0") : "") + "\n";
    }
    ASSERT_EQ(Import(Write("second.csv", csv)), 5) << error;
    EXPECT_EQ(change.tags_added, 4u);
    // The five rows add four tags, as Kept exists. The old size plus what is added less what is
    // removed may exceed the real new size but must not fall short of it.
    EXPECT_GE(before + change.added - change.removed, MeasureProjectFile(*model, file));
}
