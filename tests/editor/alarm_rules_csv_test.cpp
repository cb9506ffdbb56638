/*
 * Checks how alarm rules leave a project as CSV and come back, comparing whole rules, exact
 * refusal texts and the rule id counter. The fixture holds a project model with three tags, a host
 * and a temporary folder. Its helpers write text to a fresh file and import it, or export the
 * model and return the raw bytes. Most cases build on one sixteen-column header and vary a single
 * field or row. One test feeds text straight to the parser, without files or a project.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "editor/alarm_rule_adding.h"
#include "editor/alarm_rules_csv.h"
#include "editor/alarm_rules_csv_file.h"
#include "editor/editor_state.h"
#include "editor/editor_windows_test_host.h"
#include "model/project/project_model_test_support.h"
#include "model/project_io/project_checks.h"
#include "model/records/enumerations.h"
#include "support/temp_folder.h"

namespace {

// The importer compares this line by column count and by exact text, so a changed column has to
// change here too. The colour is the last column, which lets a test cut it off at the last comma.
const char* const kHeader =
    "id,enabled,group,severity,tag_id,tag_address,bit_alarm,bit_index,trigger_value,compare_operator,compare_source,"
    "compare_constant,compare_tag_id,compare_tag_address,content,content_color";

HmiTag Tag(int id, const std::string& address, int device_id = 1, int value_type = kHmiValueInt16) {
    HmiTag tag;
    tag.id = id;
    tag.name = "变量" + std::to_string(id);
    tag.source = kHmiSourceDevice;
    tag.device_id = device_id;
    tag.address = address;
    tag.value_type = value_type;
    return tag;
}

HmiAlarmRule Rule(int id, int tag_id, const std::string& content) {
    HmiAlarmRule rule;
    rule.id = id;
    rule.tag_id = tag_id;
    rule.content = content;
    return rule;
}

// Binary mode keeps the byte-order mark and the CR LF line ends as they are on disk, so tests can
// compare exact bytes.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An ASCII text in UTF-16, low byte first.
std::string Utf16Le(const std::string& ascii) {
    // Each input byte becomes one two-byte unit with a zero high byte, which encodes characters
    // correctly only below 0x80.
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before anything reads it.
    std::ofstream(path, std::ios::binary) << text;
}

class AlarmRulesCsv : public ::testing::Test {
protected:
    void SetUp() override {
        // Rules in these tests point at these tags by id or by address. D100 belongs to tag 2 and
        // D200 to tag 3, and both addresses are unique until a test adds a second device.
        model->tags = {Tag(1, "M7000", 1, kHmiValueBool), Tag(2, "D100"), Tag(3, "D200")};
        model->next_tag_id = 4;
    }

    // Imports `text` from a fresh file; the error text, empty on success.
    std::string Import(const std::string& text, bool overwrite = false) {
        // The counter gives each import its own file name, so one test can import many texts
        // without reusing a path.
        const std::filesystem::path path = folder.path() / ("import" + std::to_string(++files) + ".csv");
        WriteFile(path, text);
        int imported = -1;
        std::string error;
        const bool ok = hmi::ImportAlarmRulesCsv(*model, host, path, overwrite, imported, error);
        // The return value and the error text must agree. That lets the tests compare the returned
        // string alone: empty means the import succeeded.
        EXPECT_EQ(ok, error.empty()) << error;
        last_imported = imported;
        return error;
    }

    std::string Export() {
        // A new name is needed for each export because the exporter refuses to write to a file
        // that exists.
        const std::filesystem::path path = folder.path() / ("export" + std::to_string(++files) + ".csv");
        std::string error;
        EXPECT_TRUE(hmi::ExportAlarmRulesCsv(*model, path, error)) << error;
        return ReadFile(path);
    }

    // A file of `count` rules on D100, ids from `first`.
    static std::string RulesText(int count, int first = 1, bool final_line_break = true) {
        // Ids run from first to first + count - 1, and the sum first + count has to fit an int.
        std::string text = std::string(kHeader) + "\r\n";
        for (int id = first; id < first + count; ++id) {
            text += std::to_string(id) + ",1,\"默认\",1,2,\"D100\",0,0,1,0,0,10,0,\"\",\"报警\",4280232243";
            // With final_line_break false only the last row lacks its CR LF: for ids 1 to 3, rows
            // 1 and 2 get one because id + 1 < 4, and row 3 does not.
            if (final_line_break || id + 1 < first + count) text += "\r\n";
        }
        return text;
    }

    TempFolder folder{"alarm-csv"};
    // Must stay declared before the host, because members are initialised in declaration order and
    // the host is built from *model.
    std::unique_ptr<TestProjectModel> model = MakeModel();
    TestEditorWindowsHost host{*model};
    int files = 0;
    int last_imported = -1;
};

// Exports four rules and imports them over themselves. The texts begin with characters that a
// spreadsheet would read as a formula, or with apostrophes that must not be mistaken for the
// guard, and the colours include both ends of the 32-bit range.
TEST_F(AlarmRulesCsv, RoundTripKeepsTextsConstantsAndColoursExactly) {
    HmiAlarmRule guarded = Rule(1, 1, "-10℃报警");
    guarded.group = "=产线A";
    guarded.content_color = 0xffffffffu;
    // The count and the time of the last alarm have no column. They survive because an overwriting
    // import keeps them from the rule that has the same id.
    guarded.count = 4;
    guarded.last_time = "2026-01-02 03:04:05";
    guarded.on_raised.action = 7;
    HmiAlarmRule word = Rule(2, 2, "'-已带撇号");
    word.bit_alarm = false;
    word.compare_constant = 1e-7;
    word.compare_source = 1;
    word.compare_tag_id = 3;
    word.group = " @空格在前";
    HmiAlarmRule precise = Rule(3, 2, "'普通撇号");
    precise.bit_alarm = false;
    // The sum is not exactly 0.3 but prints as 0.30000000000000004 with 17 significant digits, so
    // a shorter number format would fail the exact comparison below.
    precise.compare_constant = 0.1 + 0.2;
    precise.compare_tag_id = 3;  // not compared with a tag: comes back as 0
    precise.content_color = 0;
    HmiAlarmRule huge = Rule(4, 2, "''+两个撇号");
    // This is the lowest finite double, so any rounding away from zero while writing would push it
    // out of range when read back.
    huge.compare_constant = -1.7976931348623157e308;
    model->alarms = {guarded, word, precise, huge};
    model->next_alarm_id = 5;

    const std::string text = Export();
    // rfind with position 0 can match only at the start, so this checks that the file begins with
    // the byte-order mark, the header and CR LF.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF" + std::string(kHeader) + "\r\n", 0), 0u);
    EXPECT_NE(text.find("\"'-10℃报警\""), std::string::npos) << "the formula guard stays in the file";

    EXPECT_EQ(Import(text, true), "");
    EXPECT_EQ(last_imported, 4);
    std::vector<HmiAlarmRule> expected = {guarded, word, precise, huge};
    // The action has no column either, but unlike the counters it is not carried over from the
    // replaced rule, so it comes back in its default state.
    expected[0].on_raised = HmiMacroStep();
    expected[2].compare_tag_id = 0;
    EXPECT_EQ(model->alarms, expected);
}

TEST_F(AlarmRulesCsv, ReadsTheFileASpreadsheetProgramSavedAgain) {
    // Exported by this program, opened in LibreOffice Calc and saved as CSV again: no byte-order
    // mark, LF line ends, a quoted header, empty fields unquoted and 1e-07 written as 1.00E-07.
    const std::string text =
        ReadFile(std::filesystem::path(RIDIDOD_SOURCE_DIR) / "tests/editor/fixtures/alarm_rules_resaved_by_calc.csv");
    ASSERT_EQ(Import(text), "");
    ASSERT_EQ(model->alarms.size(), 4u);
    const std::vector<HmiAlarmRule>& rules = model->alarms;
    EXPECT_EQ(rules[0].group, "=产线A");
    EXPECT_EQ(rules[0].content, "-10℃报警");
    EXPECT_EQ(rules[0].content_color, 4280232243u);
    EXPECT_EQ(rules[0].tag_id, 1);
    EXPECT_FALSE(rules[1].enabled);
    EXPECT_EQ(rules[1].content, "温度过高 \"上限\"");
    // Exact equality is intended: 1.00E-07 and 1e-7 are the same decimal value and must give the
    // same double.
    EXPECT_EQ(rules[1].compare_constant, 1e-7);
    EXPECT_EQ(rules[2].group, "@组");
    EXPECT_EQ(rules[2].content, "+比较");
    EXPECT_EQ(rules[2].compare_tag_id, 3);
    EXPECT_EQ(rules[2].content_color, 0xffffffffu);
    EXPECT_EQ(rules[3].content, "'-双撇号");
    EXPECT_EQ(rules[3].compare_constant, 12345.678);
}

TEST_F(AlarmRulesCsv, TenThousandRulesAreTheLimit) {
    EXPECT_EQ(Import(RulesText(10000)), "");
    EXPECT_EQ(model->alarms.size(), 10000u);
    // The counter moves to one past the highest imported id, here 10000 + 1.
    EXPECT_EQ(model->next_alarm_id, 10001);

    model->alarms.clear();
    EXPECT_EQ(Import(RulesText(10001)), "CSV 规则超过 10000 条上限");
    // The same 10001 rows without a final line break must also be refused, so the last row has to
    // count even when no line end closes it.
    EXPECT_EQ(Import(RulesText(10001, 1, false)), "CSV 规则超过 10000 条上限");
    EXPECT_TRUE(model->alarms.empty());

    // Beyond the project's cap after the merge: the project could not be opened again.
    model->alarms = {Rule(20001, 2, "已有")};
    // Id 20001 is outside the imported range 1 to 10000, so nothing is replaced and the merge
    // would hold 10001 rules, although the file itself is within its limit.
    EXPECT_NE(Import(RulesText(10000)), "");
    EXPECT_EQ(model->alarms.size(), 1u);
}

TEST_F(AlarmRulesCsv, AnImportTheSaveCouldNotWriteIsRefused) {
    FillProjectFileTo(*model, 1000);
    const std::string refusal = Import(RulesText(20));
    // The computed size in the middle of the message depends on the project, so only the text
    // before and after it is compared. The limit 67108864 is 64 * 1024 * 1024.
    EXPECT_EQ(refusal.rfind("导入后工程文件将达 ", 0), 0u) << refusal;
    EXPECT_TRUE(EndsWith(refusal, "超过 64MB 上限（67108864 字节），将无法保存，报警规则未导入")) << refusal;
    EXPECT_TRUE(model->alarms.empty());
    // Rules that replace as many of the same size do not grow the file.
    model->widgets.MutableAll().back().text.resize(model->widgets.back().text.size() - 20 * 1000);
    // Cutting 20 * 1000 bytes from the last widget's text frees 1000 bytes for each rule, which
    // makes room for the 20 rows refused above.
    ASSERT_EQ(Import(RulesText(20)), "");
    FillProjectFileTo(*model, 0);
    EXPECT_EQ(Import(RulesText(20), true), "");
}

TEST_F(AlarmRulesCsv, TagReferencesAreFoundOnlyWhenUnique) {
    const auto row = [](const std::string& tag_id, const std::string& address) {
        return std::string(kHeader) + "\r\n1,1,\"\",1," + tag_id + ",\"" + address +
               "\",1,0,1,2,0,0,0,\"\",\"报警\",0\r\n";
    };
    // This tag has no address to search for, so a rule can reach it only by its id.
    HmiTag symbolic = Tag(9, "");
    symbolic.symbolic = true;
    model->tags.push_back(symbolic);
    model->tags.push_back(Tag(10, "D200", 2));  // the same address on a second device

    // Id 3 names one of the two D200 tags, yet the row is refused: a given address must be unique
    // by itself and the id does not settle the tie.
    EXPECT_EQ(Import(row("3", "D200")), "第 2 行地址在工程中不唯一：D200");
    // Tag 1 exists, but an address that is not found is refused instead of falling back to the id.
    EXPECT_EQ(Import(row("1", "M7001")), "第 2 行找不到变量地址：M7001");
    EXPECT_EQ(Import(row("77", "")), "第 2 行没有有效变量地址");
    EXPECT_TRUE(model->alarms.empty());
    // With an empty address the id decides, and the empty group becomes the default group name.
    EXPECT_EQ(Import(row("9", "")), "");
    EXPECT_EQ(model->alarms.at(0).tag_id, 9);
    EXPECT_EQ(model->alarms.at(0).group, "默认");
    EXPECT_EQ(Import(row("3", "D100"), true), "");
    EXPECT_EQ(model->alarms.at(0).tag_id, 2) << "the address wins over the id";
}

TEST_F(AlarmRulesCsv, ColourColumnIsAnExplicit32BitDecimal) {
    // 4294967295 is 2^32 - 1, the largest value accepted, and one more is refused. Signs, spaces,
    // trailing letters, hexadecimal and an empty field must fail too, so a parser that skips
    // blanks or stops at the first non-digit is not enough.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},   {"4294967295", true}, {"4294967296", false}, {"-1", false},   {"+5", false},
        {" 5", false}, {"5x", false},        {"", false},           {"0x10", false}, {"99999999999", false},
    };
    for (const auto& [colour, accepted] : cases) {
        // Without this, id 1 from an accepted colour would still be there and the next import
        // would be refused as a clash.
        model->alarms.clear();
        const std::string text =
            std::string(kHeader) + "\n1,1,\"\",1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"报警\"," + colour + "\n";
        EXPECT_EQ(Import(text), accepted ? "" : "第 2 行存在无效数字") << "colour \"" << colour << "\"";
    }
    // The older fifteen-column form gives every rule the default colour.
    const std::string older = std::string(kHeader).substr(0, std::string(kHeader).rfind(',')) +
                              "\r\n5,1,\"\",1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"报警\"\r\n";
    // The header was cut at its last comma, which leaves fifteen columns, and the row has fifteen
    // fields to match.
    model->alarms.clear();
    EXPECT_EQ(Import(older), "");
    // In decimal this is 4280232243, the colour that RulesText writes out.
    EXPECT_EQ(model->alarms.at(0).content_color, 0xff1f2933u);
}

// The tag list's quote rules: a quote opens a quoted field only as its first byte, and a quoted
// field ends at a comma or a line end; a quote anywhere else is text. LF, CR LF and a lone CR
// each end a record.
TEST(AlarmRulesCsvText, RecordsFollowTheTagListsQuoteRules) {
    using Records = std::vector<std::vector<std::string>>;
    using Lines = std::vector<std::size_t>;
    const struct {
        std::string text;
        Records records;
        Lines lines;  // the file line each record starts on
        std::string refusal;
    } cases[] = {
        {"a\"b,c", {{"a\"b", "c"}}, {1}, ""},
        {"h\n1,12\" valve,x\"", {{"h"}, {"1", "12\" valve", "x\""}}, {1, 2}, ""},
        {"\"a\"\"b\",\"x,y\",\"\"", {{"a\"b", "x,y", ""}}, {1}, ""},
        {"h\r1,\"p\nq\"\r\n2\n\n3", {{"h"}, {"1", "p\nq"}, {"2"}, {"3"}}, {1, 2, 4, 6}, ""},
        {"a\rb\r\nc\nd\r", {{"a"}, {"b"}, {"c"}, {"d"}}, {1, 2, 3, 4}, ""},
        {"\"a\"b,c", {}, {}, "CSV 第 1 行的引号没有在字段末尾闭合，报警规则未导入"},
        {"h\r\n1,\"a\" ,c", {}, {}, "CSV 第 2 行的引号没有在字段末尾闭合，报警规则未导入"},
        {"h\rx\n1,\"p\rq\"z,c", {}, {}, "CSV 第 3 行的引号没有在字段末尾闭合，报警规则未导入"},
        {"h\n\n1,\"open\n2,3", {}, {}, "CSV 第 3 行的引号没有在字段末尾闭合，报警规则未导入"},
        {std::string("h\n1,\"a\nb\"\n2,P\0", 14),
         {},
         {},
         "CSV 第 4 行含 NUL 字节（0x00），请删去后再导入，报警规则未导入"},
    };
    for (const auto& c : cases) {
        Records records;
        Lines lines;
        std::string error;
        EXPECT_EQ(ParseAlarmRulesCsv(c.text, records, lines, error), c.refusal.empty()) << c.text;
        // A refused text must leave both lists empty, even when complete records came before the
        // bad one.
        EXPECT_EQ(records, c.records) << c.text;
        EXPECT_EQ(lines, c.lines) << c.text;
        EXPECT_EQ(error, c.refusal) << c.text;
    }
}

TEST_F(AlarmRulesCsv, RefusalsNameTheProblemAndChangeNothing) {
    const std::string rule = "1,1,\"\",1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"报警\",0";
    const std::pair<std::string, std::string> cases[] = {
        {"", "报警规则 CSV 必须非空且不超过 4 MiB"},
        {"\xEF\xBB\xBF\r\n\r\n", "CSV 没有内容"},
        {std::string(kHeader) + "\r\n1,1,ab\"c\",1", "第 2 行列数不正确"},
        {std::string(kHeader) + "\r\n1,1,\"open", "CSV 第 2 行的引号没有在字段末尾闭合，报警规则未导入"},
        {std::string(kHeader) + "\r\n1,1,\"\",1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"12\" valve\",0\r\n" + rule + "\r\n",
         "CSV 第 2 行的引号没有在字段末尾闭合，报警规则未导入"},
        {std::string(kHeader) + "\r\n" + rule + "\r\n1,1,\"\",1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"a\"b,0\r\n",
         "CSV 第 3 行的引号没有在字段末尾闭合，报警规则未导入"},
        {std::string(kHeader) + "\r\n2147483647,1,\"\",1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"报警\",0\r\n",
         "第 2 行报警编号、分组、等级或条件无效/重复"},
        {"id,enabled\r\n", "报警规则 CSV 表头列数不正确"},
        {"ID" + std::string(kHeader).substr(2) + "\r\n", "报警规则 CSV 表头不匹配；请先从本软件导出模板"},
        {std::string(kHeader) + "\r\n1,1\r\n", "第 2 行列数不正确"},
        {std::string(kHeader) + "\r\n" + rule + "\r\n" + std::string(1000000, ','), "第 3 行列数不正确"},
        {std::string(kHeader) + ",extra\r\n", "报警规则 CSV 表头列数不正确"},
        {std::string(kHeader) + "\r\n1,1,\"\",1,2,\"D100\",0,0,1,0,0,1e400,0,\"\",\"报警\",0\r\n",
         "第 2 行存在无效数字"},
        {std::string(kHeader) + "\r\n1,1,\"\",-1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"报警\",0\r\n",
         "第 2 行报警编号、分组、等级或条件无效/重复"},
        {std::string(kHeader) + "\r\n" + rule + "\r\n\r\n" + rule + "\r\n", "第 4 行报警编号 #1 与第 2 行重复"},
        {"\r\n" + std::string(kHeader) + "\r\n" + rule + "\r\n" + rule + "\r\n", "第 4 行报警编号 #1 与第 3 行重复"},
        {std::string(kHeader) + "\r\n1,1,\"\",1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"第一行\n第二行\",0\r\n",
         "第 2 行报警编号、分组、等级或条件无效/重复"},
        // Text that is not UTF-8 is refused with the encoding found: 报警 in GBK, a cut sequence.
        {std::string(kHeader) + "\r\n1,1,\"\",1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"\xB1\xA8\xBE\xAF\",0\r\n",
         "CSV 第 2 行为 GBK 编码，请另存为 UTF-8 后再导入，报警规则未导入"},
        {std::string(kHeader) + "\r\n1,1,\"\",1,2,\"D100\",0,0,1,0,0,1,0,\"\",\"报\xE8\xAD\",0\r\n",
         "CSV 第 2 行不是 UTF-8 编码，请另存为 UTF-8 后再导入，报警规则未导入"},
        {"\xFF\xFE" + Utf16Le(std::string(kHeader) + "\r\n" + rule + "\r\n"),
         "CSV 为 UTF-16LE 编码，请另存为 UTF-8 后再导入，报警规则未导入"},
    };
    // This rule shares id 1 with most of the rows, and the imports below allow overwriting. A row
    // applied before the error was found would therefore show up as a changed rule.
    model->alarms = {Rule(1, 2, "原有")};
    model->next_alarm_id = 2;
    const std::vector<HmiAlarmRule> before = model->alarms;
    for (const auto& [text, message] : cases) {
        EXPECT_EQ(Import(text, true), message) << text;
        EXPECT_EQ(model->alarms, before);
        EXPECT_EQ(model->next_alarm_id, 2);
    }

    int imported = -1;
    std::string error;
    // Called directly because the Import helper would create the file first.
    EXPECT_FALSE(hmi::ImportAlarmRulesCsv(*model, host, folder.path() / "missing.csv", false, imported, error));
    EXPECT_EQ(error, "请选择存在的 CSV 报警规则文件");
    // The content is a valid rule, so the refusal that follows comes from the file name's
    // extension alone.
    WriteFile(folder.path() / "rules.txt", RulesText(1));
    EXPECT_FALSE(hmi::ImportAlarmRulesCsv(*model, host, folder.path() / "rules.txt", false, imported, error));
    EXPECT_EQ(error, "请选择存在的 CSV 报警规则文件");
}

// The last id the project checks allow imports, and the project can still be saved; no later
// "新增报警" hands out an id past it.
TEST_F(AlarmRulesCsv, TheHighestImportedIdIsTheLastTheProjectChecksAllow) {
    ASSERT_EQ(Import(RulesText(1, HmiProjectModel::kMaxId)), "");
    ASSERT_EQ(model->alarms.size(), 1u);
    EXPECT_EQ(model->alarms[0].id, HmiProjectModel::kMaxId);
    std::string error;
    EXPECT_TRUE(CheckProjectRecords(*model, error)) << error;
    bool modified = false;
    hmi::EditorState editor;
    // The highest id is taken, so adding must leave both the rule list and the modified flag
    // alone.
    hmi::AddAlarmRule(*model, editor, host, modified);
    EXPECT_FALSE(modified);
    EXPECT_EQ(model->alarms.size(), 1u);
}

TEST_F(AlarmRulesCsv, MergeKeepsCountersAndRefusesSameIdsWithoutOverwrite) {
    HmiAlarmRule existing = Rule(7, 2, "旧内容");
    existing.count = 12;
    existing.last_time = "2026-05-06 07:08:09";
    existing.active = true;
    model->alarms = {Rule(3, 2, "第三"), existing};
    model->next_alarm_id = 500;

    // The rows have ids 7 and 8. Only 7 clashes, but the whole import is refused and 8 is not
    // added either.
    EXPECT_EQ(Import(RulesText(2, 7)), "存在同编号报警 #7；勾选“同编号覆盖”后再导入");
    EXPECT_EQ(model->alarms.size(), 2u);

    EXPECT_EQ(Import(RulesText(2, 7), true), "");
    ASSERT_EQ(model->alarms.size(), 3u);
    // The replaced rule keeps its place in the list, and the new id 8 is appended after it.
    EXPECT_EQ(model->alarms[1].id, 7);
    EXPECT_EQ(model->alarms[1].content, "报警");
    EXPECT_EQ(model->alarms[1].count, 12);
    EXPECT_EQ(model->alarms[1].last_time, "2026-05-06 07:08:09");
    // The counters stay with the id, but the active state is cleared because the rule's condition
    // may have changed.
    EXPECT_FALSE(model->alarms[1].active);
    EXPECT_EQ(model->alarms[2].id, 8);
    // Ids of deleted rules are never handed out again.
    EXPECT_EQ(model->next_alarm_id, 500);
    // The counter only rises: ids 7 and 8 left it at 500, while id 900 moves it to 901.
    EXPECT_EQ(Import(RulesText(1, 900)), "");
    EXPECT_EQ(model->next_alarm_id, 901);
}

TEST_F(AlarmRulesCsv, ExportNeverReplacesAFileAndStopsAtFourMebibytes) {
    model->alarms = {Rule(1, 2, "报警")};
    const std::filesystem::path existing = folder.path() / "existing.csv";
    WriteFile(existing, "keep");
    std::string error;
    EXPECT_FALSE(hmi::ExportAlarmRulesCsv(*model, existing, error));
    EXPECT_EQ(error, "文件已存在，未覆盖；请另取文件名");
    EXPECT_EQ(ReadFile(existing), "keep");

    model->alarms.clear();
    // 5000 texts of 1000 bytes are 5000000 bytes, above the 4194304 of 4 MiB before any other
    // column is counted.
    for (int id = 1; id <= 5000; ++id) model->alarms.push_back(Rule(id, 2, std::string(1000, 'x')));
    const std::filesystem::path large = folder.path() / "large.csv";
    EXPECT_FALSE(hmi::ExportAlarmRulesCsv(*model, large, error));
    EXPECT_EQ(error, "报警规则导出超过 4 MiB，请缩小工程或分组导出");
    // A refused export must not leave a partial file behind, since its name would then be blocked
    // for the next try.
    EXPECT_FALSE(std::filesystem::exists(large));

    // This file would be far below 4 MiB, so the refusal here comes from the length of a single
    // field.
    model->alarms = {Rule(1, 2, std::string(70000, 'x'))};
    EXPECT_FALSE(hmi::ExportAlarmRulesCsv(*model, folder.path() / "field.csv", error));
    EXPECT_EQ(error.rfind("导出报警规则失败：", 0), 0u) << error;
}

}  // namespace
