/*
 * Checks the rules that records apply to imported names, recipe values, trend and account
 * settings, device texts and visual masters. Most tests are tables: each row feeds one input or
 * makes one change to a fresh record, and the row's label is printed on failure. The validity
 * tests for recipe items and accounts first prove a base record valid, so a refusal can only come
 * from the change in that row. Limits are mostly probed on both sides, with the last accepted and
 * the first refused value.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/records/all_records.h"
#include "model/records/device_text_rules.h"

namespace {

// Letter case does not matter, but partial matches do. "bits" and "WString" end at the fallback 1
// although they contain known words, while "UDINT_X" gives 3, not the 4 of "udint": it misses the
// unsigned rule and is still caught by a signed 32-bit one. Reordering or loosening a rule shifts
// such rows first.
TEST(ValueTypeNames, ParseFollowsTheRuleOrder) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"bool", 0},       {"Boolean", 0}, {"bit", 0},     {"bits", 1},   {"string", 6}, {"utf8", 6},  {"WString", 1},
        {"String[20]", 1}, {"LReal", 5},   {"float32", 5}, {"udint", 4},  {"uint32", 4}, {"dword", 4}, {"UDINT_X", 3},
        {"DInt", 3},       {"int32", 3},   {"uint", 2},    {"uint16", 2}, {"word", 2},   {"LWord", 2}, {"Int", 1},
        {"int16", 1},      {"SInt", 1},    {"byte", 1},    {"", 1},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseValueTypeName(text), expected) << text;
    }
}

// A word is known when the import maps it to a type; any other word only fell back to Int16 and
// must be told.
TEST(ValueTypeNames, RecognisedWordsAreExactlyTheMappedOnes) {
    // The type number alone cannot tell a known word from an unknown one: "SInt" is mapped to 1,
    // while "byte" only falls back to 1. That is why a separate function answers the question, and
    // why both kinds appear here.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"BOOL", true},     {"Boolean", true}, {"bit", true},    {"STRING", true},  {"utf8", true},
        {"REAL", true},     {"LReal", true},   {"float", true},  {"Float32", true}, {"UDINT", true},
        {"uint32", true},   {"DWORD", true},   {"DINT", true},   {"Int32", true},   {"UINT", true},
        {"uint16", true},   {"WORD", true},    {"LWord", true},  {"INT", true},     {"int16", true},
        {"SInt", true},     {"short", true},   {"POINT", false}, {"PRINT", false},  {"SHORTX", false},
        {"INTEGER", false}, {"XINT", false},   {"SINT8", false}, {"bits", false},   {"WString", false},
        {"byte", false},    {"DOUBLE", false}, {"CHAR", false},  {"布尔", false},   {"整数", false},
        {"", false},
    };
    for (const auto& [word, known] : cases) {
        EXPECT_EQ(IsRecognisedValueTypeName(word), known) << word;
        // Only unknown words are tied to 1; a known word such as "INT" may give 1 as well, so
        // nothing is checked the other way round.
        if (!known) {
            EXPECT_EQ(ParseValueTypeName(word), 1) << word << ": an unknown word is read as Int16";
        }
    }
}

// The functions return C strings, so EXPECT_STREQ compares the characters and not the pointers. 7
// and -1 lie just outside the known types 0 to 6 and get the placeholder name.
TEST(ValueTypeNames, DisplayNames) {
    EXPECT_STREQ(hmi::ValueTypeName(0), "BOOL");
    EXPECT_STREQ(hmi::ValueTypeName(5), "Float32");
    EXPECT_STREQ(hmi::ValueTypeName(6), "String");
    EXPECT_STREQ(hmi::ValueTypeName(7), "未知类型");
    EXPECT_STREQ(hmi::ValueTypeName(-1), "未知类型");
}

// The answer for a number out of range differs by function: a tag source gets an "unknown" label,
// a role is shown as read-only just like role 0, and widget types, actions and conditions give an
// empty text. The flag of ConditionOperatorName changes the wording of operator 0 between showing
// and allowing.
TEST(EnumerationNames, ShownNamesAndOutOfRangeValues) {
    struct Case {
        const char* what;
        const char* name;
        const char* expected;
    };
    // All names are fetched before the first one is compared, so the returned pointers must
    // outlive their call and must not share a buffer that the next call overwrites.
    const Case cases[] = {
        {"source 0", hmi::TagSourceName(0), "内部变量"},
        {"source 3", hmi::TagSourceName(3), "PLC设备"},
        {"source 4", hmi::TagSourceName(4), "未知来源"},
        {"source -1", hmi::TagSourceName(-1), "未知来源"},
        {"role 0", hmi::RoleName(0), "只读"},
        {"role 3", hmi::RoleName(3), "管理员"},
        {"role 4", hmi::RoleName(4), "只读"},
        {"widget 0", hmi::WidgetTypeName(0), "文本"},
        {"widget 9", hmi::WidgetTypeName(9), "图片"},
        {"widget 15", hmi::WidgetTypeName(15), "系统时间"},
        {"widget 16", hmi::WidgetTypeName(16), ""},
        {"action 3", hmi::ActionName(3), "复位型（按下写入，松开复位）"},
        {"action 11", hmi::ActionName(11), "执行受限动作宏"},
        {"action -1", hmi::ActionName(-1), ""},
        {"severity 3", hmi::AlarmSeverityName(3), "紧急"},
        {"compare 3", hmi::CompareOperatorName(3), "<>"},
        {"display non-zero", hmi::ConditionOperatorName(0, false), "非 0 时显示"},
        {"interaction non-zero", hmi::ConditionOperatorName(0, true), "非 0 时允许"},
        {"interaction 4", hmi::ConditionOperatorName(4, true), "小于等于"},
        {"condition 5", hmi::ConditionOperatorName(5, false), ""},
    };
    for (const Case& test : cases) EXPECT_STREQ(test.name, test.expected) << test.what;
}

// One conversion row. The raw value is looked at only where converts is true; the 0 in refused
// rows is a filler.
struct ItemCase {
    const char* what;
    std::function<void(HmiRecipeItem&)> change;
    bool converts;
    double raw;
};

// Accepted rows agree with taking off the offset and dividing by the scale: 150 with offset 100
// gives 50, and 12.3 at scale 0.1 gives 123. A result that the value type cannot hold is refused,
// never rounded to a whole number or clamped.
TEST(RecipeItem, ToRawIsExactOrRefused) {
    const std::vector<ItemCase> cases = {
        {"Int16 12.3 at scale 0.1",
         [](HmiRecipeItem& i) {
             // Neither 12.3 nor 0.1 is exact in binary, yet the result must be exactly 123, so the
             // conversion has to absorb that tiny error.
             i.scale = 0.1;
             i.value = 12.3;
         },
         true, 123},
        {"Int16 12.34 at scale 0.1",
         [](HmiRecipeItem& i) {
             // 12.34 / 0.1 is 123.4, which no whole number can hold, so it must not quietly become
             // 123.
             i.scale = 0.1;
             i.value = 12.34;
         },
         false, 0},
        {"UInt16 65536",
         [](HmiRecipeItem& i) {
             i.type = kHmiValueUInt16;
             i.value = 65536;
         },
         false, 0},
        {"UInt16 -1",
         [](HmiRecipeItem& i) {
             i.type = kHmiValueUInt16;
             i.value = -1;
         },
         false, 0},
        {"UInt16 65535",
         [](HmiRecipeItem& i) {
             // The item's max is still the default 32767 here, and 65535 converts all the same:
             // ToRaw goes by the range of the type and leaves min and max to IsValid.
             i.type = kHmiValueUInt16;
             i.value = 65535;
         },
         true, 65535},
        {"Int32 2147483647.4",
         [](HmiRecipeItem& i) {
             // Dropping the fraction would give 2147483647, the largest Int32, but a fraction is
             // refused even there.
             i.type = kHmiValueInt32;
             i.value = 2147483647.4;
         },
         false, 0},
        {"UInt32 4294967295",
         [](HmiRecipeItem& i) {
             i.type = kHmiValueUInt32;
             i.value = 4294967295.0;
         },
         true, 4294967295.0},
        {"BOOL at scale 2",
         [](HmiRecipeItem& i) {
             // 2 / 2 would be 1, a proper BOOL, and the row is still refused: the scale itself
             // rules the conversion out.
             i.type = kHmiValueBool;
             i.scale = 2;
             i.value = 2;
         },
         false, 0},
        {"BOOL 1",
         [](HmiRecipeItem& i) {
             i.type = kHmiValueBool;
             i.value = 1;
         },
         true, 1},
        {"BOOL 2",
         [](HmiRecipeItem& i) {
             i.type = kHmiValueBool;
             i.value = 2;
         },
         false, 0},
        {"Float32 1e39",
         [](HmiRecipeItem& i) {
             // The largest finite float is about 3.4e38, so 1e39 would turn into infinity.
             i.type = kHmiValueFloat32;
             i.value = 1e39;
         },
         false, 0},
        {"Float32 0.1",
         [](HmiRecipeItem& i) {
             // Float32 is the one type where rounding is accepted: the raw value is the float
             // nearest to 0.1, widened back to double, hence the long expected number.
             i.type = kHmiValueFloat32;
             i.value = 0.1;
         },
         true, 0.10000000149011612},
        {"scale 0", [](HmiRecipeItem& i) { i.scale = 0; }, false, 0},
        {"scale NaN", [](HmiRecipeItem& i) { i.scale = std::nan(""); }, false, 0},
        {"offset infinite", [](HmiRecipeItem& i) { i.offset = INFINITY; }, false, 0},
        {"String", [](HmiRecipeItem& i) { i.type = kHmiValueString; }, false, 0},
        {"offset 100",
         [](HmiRecipeItem& i) {
             i.offset = 100;
             i.value = 150;
         },
         true, 50},
    };
    for (const ItemCase& c : cases) {
        HmiRecipeItem item;
        c.change(item);
        // No row expects -7, so a ToRaw that reports success without storing a result fails the
        // comparison below.
        double raw = -7;
        EXPECT_EQ(item.ToRaw(raw), c.converts) << c.what;
        if (c.converts) {
            EXPECT_EQ(raw, c.raw) << c.what;
        }
    }
    HmiRecipeItem failing;
    failing.value = 0.5;
    // 0.5 does not fit the default Int16, and WrittenValue reports that as NaN. Callers have to
    // test with isnan, since NaN compares unequal to everything.
    EXPECT_TRUE(std::isnan(failing.WrittenValue()));
    HmiRecipeItem scaled;
    scaled.scale = 0.1;
    scaled.value = 12.3;
    // The value goes to raw 123 and back through 0.1, which may cost a last binary digit;
    // EXPECT_DOUBLE_EQ allows for that, where EXPECT_EQ might not.
    EXPECT_DOUBLE_EQ(scaled.WrittenValue(), 12.3);
}

// Covers what ToRaw leaves alone, such as the tag, the bounds and the unit, and also that a value
// which cannot be converted exactly makes the item invalid.
TEST(RecipeItem, Validity) {
    const std::vector<std::pair<const char*, std::function<void(HmiRecipeItem&)>>> invalid = {
        {"tag 0", [](HmiRecipeItem& i) { i.tag = 0; }},
        {"min above max",
         [](HmiRecipeItem& i) {
             i.min = 10;
             i.max = 5;
             i.value = 7;
         }},
        {"value below min",
         [](HmiRecipeItem& i) {
             // 5 fits Int16 and lies below the default max, so only the raised min can refuse it.
             i.min = 10;
             i.value = 5;
         }},
        {"unit a byte too long", [](HmiRecipeItem& i) { i.unit = std::string(kMaxRecipeUnitBytes + 1, 'u'); }},
        {"NaN max", [](HmiRecipeItem& i) { i.max = std::nan(""); }},
        {"not exact", [](HmiRecipeItem& i) { i.value = 0.5; }},
    };
    HmiRecipeItem valid;
    valid.tag = 1;
    // The unit is filled up to its limit, which makes the row with one byte more an exact boundary
    // test.
    valid.unit = std::string(kMaxRecipeUnitBytes, 'u');
    EXPECT_TRUE(valid.IsValid());
    for (const auto& [what, change] : invalid) {
        HmiRecipeItem item = valid;
        change(item);
        EXPECT_FALSE(item.IsValid()) << what;
    }
}

TEST(TrendConfig, Validity) {
    HmiTrendConfig trend;
    EXPECT_TRUE(trend.IsValid());
    trend.interval_ms = 50;
    EXPECT_FALSE(trend.IsValid());
    // The interval has to be valid again before the tag list is tested; with 50 left in place,
    // each later refusal would prove nothing about the tags.
    trend.interval_ms = 60000;
    for (int id = 1; id <= 16; ++id) trend.tags.push_back(id);
    EXPECT_TRUE(trend.IsValid());
    trend.tags.push_back(17);
    EXPECT_FALSE(trend.IsValid());
    // Assigning replaces all 17 tags, so the repeated 3 is the only thing wrong. The same goes for
    // the 0 below.
    trend.tags = {3, 3};
    EXPECT_FALSE(trend.IsValid());
    trend.tags = {0};
    EXPECT_FALSE(trend.IsValid());
}

// Builds an account whose salt and digest merely have the accepted form, 32 and 64 lower-case hex
// digits. Tests that need a malformed one overwrite the field afterwards.
hmi::Account MakeAccount(const std::string& name, int role, bool enabled = true) {
    return {name, std::string(32, 'a'), std::string(64, '0'), role, enabled};
}

TEST(AccessConfig, Validity) {
    HmiAccessConfig config;
    config.enabled = true;
    EXPECT_FALSE(config.IsValid()) << "login without an administrator";
    // Enabled login needs an administrator who can actually log in. The disabled one added here
    // does not count, and the enabled "boss" added next turns the result.
    config.accounts.push_back(MakeAccount("admin", kHmiRoleAdministrator, false));
    EXPECT_FALSE(config.IsValid()) << "the only administrator is disabled";
    config.accounts.push_back(MakeAccount("boss", kHmiRoleAdministrator));
    EXPECT_TRUE(config.IsValid());

    // Most account rows alter accounts[0], the disabled administrator, while "boss" stays intact.
    // The administrator rule thus remains met and cannot hide the rule under test, and the rows
    // show that disabled accounts are checked too.
    const std::vector<std::pair<const char*, std::function<void(HmiAccessConfig&)>>> invalid = {
        {"idle 0", [](HmiAccessConfig& c) { c.idle_minutes = 0; }},
        {"idle 121", [](HmiAccessConfig& c) { c.idle_minutes = 121; }},
        {"repeated name", [](HmiAccessConfig& c) { c.accounts.push_back(MakeAccount("boss", 1)); }},
        {"name with tab", [](HmiAccessConfig& c) { c.accounts[0].name = "a\tb"; }},
        {"name of 65 bytes", [](HmiAccessConfig& c) { c.accounts[0].name = std::string(65, 'n'); }},
        {"role 4", [](HmiAccessConfig& c) { c.accounts[0].role = 4; }},
        {"upper-case salt", [](HmiAccessConfig& c) { c.accounts[0].salt = std::string(32, 'A'); }},
        {"short digest", [](HmiAccessConfig& c) { c.accounts[0].digest = std::string(63, 'f'); }},
        {"65 accounts",
         [](HmiAccessConfig& c) {
             // The base has two accounts, so u0 to u62 are added to reach 65. Their names all
             // differ, which keeps the repeated-name rule out of it.
             for (int i = 0; c.accounts.size() < 65; ++i) {
                 c.accounts.push_back(MakeAccount("u" + std::to_string(i), 1));
             }
         }},
    };
    for (const auto& [what, change] : invalid) {
        HmiAccessConfig changed = config;
        change(changed);
        EXPECT_FALSE(changed.IsValid()) << what;
    }
}

TEST(DeviceTextRules, Bounds) {
    EXPECT_TRUE(hmi::IsPrintableUpTo128(""));
    EXPECT_TRUE(hmi::IsPrintableUpTo128(std::string(128, 'x')));
    EXPECT_FALSE(hmi::IsPrintableUpTo128(std::string(129, 'x')));
    EXPECT_FALSE(hmi::IsPrintableUpTo128("a\x7f"));
    EXPECT_FALSE(hmi::IsPrintableUpTo128("a\nb"));
    // Bytes above 0x7f pass, so UTF-8 text is allowed; only control characters such as the newline
    // and 0x7f are refused.
    EXPECT_TRUE(hmi::IsPrintableUpTo128("S7-1200 固件"));

    EXPECT_TRUE(hmi::IsAcceptanceRecordText(""));
    // The text is either empty or 8 to 512 long; seven characters are refused although none at all
    // are fine.
    EXPECT_FALSE(hmi::IsAcceptanceRecordText("1234567"));
    EXPECT_TRUE(hmi::IsAcceptanceRecordText("12345678"));
    EXPECT_TRUE(hmi::IsAcceptanceRecordText(std::string(512, 'r')));
    EXPECT_FALSE(hmi::IsAcceptanceRecordText(std::string(513, 'r')));
    // A hex escape takes in every hex digit that follows it. The "t" after \x01 is not one, so the
    // escape ends where it should; a word starting with a to f would be swallowed in part.
    EXPECT_FALSE(hmi::IsAcceptanceRecordText("record\x01text"));

    EXPECT_TRUE(hmi::IsFingerprintHex(""));
    EXPECT_TRUE(hmi::IsFingerprintHex("0123456789abcdef"));
    EXPECT_FALSE(hmi::IsFingerprintHex("0123456789ABCDEF"));
    EXPECT_FALSE(hmi::IsFingerprintHex("0123456789abcde"));

    EXPECT_TRUE(hmi::IsProofHex(""));
    EXPECT_TRUE(hmi::IsProofHex("ab"));
    // Two digits make a byte, so an odd count is refused.
    EXPECT_FALSE(hmi::IsProofHex("abc"));
    EXPECT_FALSE(hmi::IsProofHex("AB"));
    EXPECT_TRUE(hmi::IsProofHex(std::string(32768, 'f')));
    // 32770 is even, so the length limit alone refuses it; 32769 would also have broken the rule
    // of pairs.
    EXPECT_FALSE(hmi::IsProofHex(std::string(32770, 'f')));
}

TEST(VisualMasterRules, NamesAndAppearance) {
    EXPECT_TRUE(IsValidMasterName(std::string(120, 'm')));
    EXPECT_FALSE(IsValidMasterName(std::string(121, 'm')));
    // Blanks alone do not make a name, though a blank inside one is fine, as "泵 1" shows.
    EXPECT_FALSE(IsValidMasterName("   "));
    EXPECT_FALSE(IsValidMasterName("a\tb"));
    EXPECT_FALSE(IsValidMasterName(""));
    EXPECT_TRUE(IsValidMasterName("泵 1"));

    HmiMasterAppearance a;
    // The limit itself is allowed. 0.01f is slightly smaller than the double 0.01, so a limit
    // written as a double would refuse this value.
    a.stroke = 0.01f;
    EXPECT_TRUE(a.IsValid());
    a.stroke = 0.0099f;
    EXPECT_FALSE(a.IsValid());
    a = HmiMasterAppearance{};
    // The text at index 15 is checked like the others, and 257 characters are too many.
    a.state_texts[15] = std::string(257, 't');
    EXPECT_FALSE(a.IsValid());
    a = HmiMasterAppearance{};
    a.symbol = 25;
    EXPECT_FALSE(a.IsValid());
}

// Extracting from one widget and applying to another must carry over the look and nothing else.
TEST(VisualMasterRules, ApplyAndExtractMirrorTheGovernedFields) {
    HmiWidget source;
    source.vector_symbol = 24;
    source.vector_angle = 45;
    source.foreground = 0xff00ff00u;
    source.state_texts[3] = "故障";
    source.custom_path.closed = false;
    source.animation_always = true;
    const HmiMasterAppearance look = ExtractAppearance(source);

    HmiWidget target;
    // The position and the dashes get unusual values before the look is applied, so that an
    // ApplyAppearance which overwrites them is noticed.
    target.x = 300;
    target.vector_dash_pattern = {4, 2};
    target.ApplyAppearance(look);
    EXPECT_EQ(target.vector_symbol, 24);
    EXPECT_EQ(target.vector_angle, 45);
    EXPECT_EQ(target.foreground, 0xff00ff00u);
    EXPECT_EQ(target.state_texts[3], "故障");
    EXPECT_FALSE(target.custom_path.closed);
    EXPECT_TRUE(target.animation_always);
    EXPECT_EQ(target.x, 300) << "position is the widget's own";
    EXPECT_EQ(target.vector_dash_pattern, (std::vector<float>{4, 2})) << "dashes are not governed";
    // Extracting again covers the governed fields not named above: any that only one of the two
    // functions handles and that differs from its default would break the equality.
    EXPECT_EQ(ExtractAppearance(target), look);
}

}  // namespace
