/*
 * Pins down how FileNode converts JSON values to ints, reals, texts and colours, and checks that
 * what is written can be read back. The reading tests parse a small text into a ParsedDocument and
 * query its nodes while that document is alive. The writing tests build an ordered_json and either
 * compare the dumped text or pass it through Written, which dumps and parses it again. The two
 * sides must agree: a value the parser refuses must not be written, and a float or text must
 * return unchanged.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <limits>
#include <string>
#include <vector>

#include "document_support.h"
#include "model/project_file/json_values.h"

namespace {

// One JSON value, placed under the key "v", with the result expected from each conversion.
struct ConversionCase {
    const char* json;
    int as_int;
    double as_double;
    float as_float;
    std::string as_text;
};

TEST(FileNode, ConvertsValuesTheWayProjectFilesAreRead) {
    // Reals go to the nearest int and halves to the even neighbour, so 2.5 gives 2 and 3.5 gives
    // 4. Numbers outside the int range stop at its ends. A text or a collection reads as the
    // largest value of the numeric type, and "12" is not parsed as a number. Anything but a text
    // reads as an empty text.
    const std::vector<ConversionCase> cases = {
        {"7", 7, 7.0, 7.0f, ""},
        {"-3", -3, -3.0, -3.0f, ""},
        {"2.5", 2, 2.5, 2.5f, ""},
        {"3.5", 4, 3.5, 3.5f, ""},
        {"2.7", 3, 2.7, 2.7f, ""},
        {"-2.7", -3, -2.7, -2.7f, ""},
        {"\"12\"", INT_MAX, DBL_MAX, FLT_MAX, "12"},
        {"[1]", INT_MAX, DBL_MAX, FLT_MAX, ""},
        {"{\"a\":1}", INT_MAX, DBL_MAX, FLT_MAX, ""},
        {"1e12", INT_MAX, 1e12, 1e12f, ""},
        {"-1e12", INT_MIN, -1e12, -1e12f, ""},
        {"9999999999", INT_MAX, 9999999999.0, 9999999999.0f, ""},
    };
    for (const ConversionCase& c : cases) {
        const ParsedDocument doc(std::string("{\"v\":") + c.json + "}");
        const FileNode v = doc["v"];
        // A value of the wrong kind is still present; only a missing key gives an empty node.
        EXPECT_FALSE(v.empty());
        EXPECT_EQ(v.ToInt(), c.as_int) << c.json;
        EXPECT_EQ(v.ToDouble(), c.as_double) << c.json;
        EXPECT_EQ(v.ToFloat(), c.as_float) << c.json;
        EXPECT_EQ(v.ToString(), c.as_text) << c.json;
    }
}

// Keys of one length and of many lengths, a prefix of another key, the empty key and one that
// appears twice (the later value wins, as the library reads it).
TEST(FileNode, FindsEveryKeyWhateverItsLength) {
    const ParsedDocument doc(
        "{\"ab\": 1, \"ba\": 2, \"a\": 3, \"abc\": 4, \"\": 5, \"display_condition_value\": 6, "
        "\"display_condition_tag_id\": 7, \"z\": 8, \"z\": 9, \"温度\": 10}");
    const std::vector<std::pair<const char*, int>> keys = {{"ab", 1},
                                                           {"ba", 2},
                                                           {"a", 3},
                                                           {"abc", 4},
                                                           {"", 5},
                                                           {"display_condition_value", 6},
                                                           {"display_condition_tag_id", 7},
                                                           {"z", 9},
                                                           {"温度", 10}};
    for (const auto& [key, value] : keys) EXPECT_EQ(doc[key].ToInt(), value) << key;
    // Near misses: "abd" differs from "abc" only in its last letter, "display_condition" begins
    // two stored keys, and "温" is the first character of "温度".
    for (const char* absent : {"b", "abd", "aa", "display_condition", "温"}) {
        EXPECT_TRUE(doc[absent].empty()) << absent;
    }
}

TEST(FileNode, AbsentKeysReadAlwaysAsZeroAndKeepDefaultsWhenPresentOnly) {
    const ParsedDocument doc("{\"present\": 0, \"text\": \"abc\"}");
    // The starting values are all different from zero, so a variable left alone can be told from
    // one that was cleared.
    int number = 42;
    double real = 4.2;
    float single = 4.2f;
    std::string text = "default";
    bool on = true;
    std::uint32_t colour = 0xff101923u;
    ReadIfPresent(doc["missing"], number);
    ReadIfPresent(doc["missing"], real);
    ReadIfPresent(doc["missing"], single);
    ReadIfPresent(doc["missing"], text);
    ReadIfPresent(doc["missing"], on);
    ReadIfPresent(doc["missing"], colour);
    EXPECT_EQ(number, 42);
    EXPECT_EQ(real, 4.2);
    EXPECT_EQ(single, 4.2f);
    EXPECT_EQ(text, "default");
    EXPECT_TRUE(on);
    EXPECT_EQ(colour, 0xff101923u);

    // A stored 0 is present and must replace the default.
    ReadIfPresent(doc["present"], on);
    EXPECT_FALSE(on);
    // The variables still hold their defaults here, which makes the clearing by ReadAlways
    // visible.
    ReadAlways(doc["missing"], number);
    ReadAlways(doc["missing"], real);
    ReadAlways(doc["missing"], single);
    ReadAlways(doc["missing"], text);
    ReadAlways(doc["missing"], colour);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(real, 0.0);
    EXPECT_EQ(single, 0.0f);
    EXPECT_EQ(text, "");
    EXPECT_EQ(colour, 0u);
    // Set again because reading "present" turned it off, and the check below would otherwise hold
    // without any read.
    on = true;
    ReadAlways(doc["missing"], on);
    EXPECT_FALSE(on);
    ReadAlways(doc["text"], on);
    EXPECT_TRUE(on) << "a text reads as INT_MAX, which is on";
}

TEST(FileNode, ColoursReadSignedOrUnsigned) {
    // The first two numbers are the same 32 bits: -15657181 + 4294967296 = 4279310115, or
    // 0xff111723. The unsigned form is above INT_MAX, so a colour cannot be read through ToInt,
    // which would clamp it.
    const ParsedDocument doc("{\"signed\": -15657181, \"unsigned\": 4279310115, \"white\": -1}");
    EXPECT_EQ(doc["signed"].ToColor(), 0xff111723u);
    EXPECT_EQ(doc["unsigned"].ToColor(), 0xff111723u);
    EXPECT_EQ(doc["white"].ToColor(), 0xffffffffu);
}

TEST(ProjectDocument, RefusesValuesTheFormatDoesNotKnow) {
    // Some of these are valid JSON: 1e400 is well formed but overflows a double, and true, false
    // and null are kinds the format does not use.
    for (const char* text : {"{\"v\": 1e400}", "{\"v\": -1e999}", "{\"v\": true}", "{\"v\": [false]}", "{\"v\": null}",
                             "{\"v\": NaN}", "{\"v\": 1", "{\"v\": Infinity}"}) {
        EXPECT_ANY_THROW(ParseProjectDocument(text)) << text;
    }
    // The largest finite double is still accepted, so the refusal above starts only beyond it.
    EXPECT_NO_THROW(ParseProjectDocument("{\"v\": 1.7976931348623157e308}"));
}

TEST(ProjectDocument, FloatBeyondSinglePrecisionIsRefusedWhenReadAsFloat) {
    // 1e39 is above FLT_MAX, about 3.4e38, but an ordinary double. The document is therefore
    // accepted, and the value is refused only when a float is asked for.
    const ParsedDocument doc("{\"v\": 1e39}");
    EXPECT_ANY_THROW(doc["v"].ToFloat());
    float out = 0;
    // TryFloat reports by its result the same case in which ToFloat throws.
    EXPECT_FALSE(doc["v"].TryFloat(out));
    EXPECT_EQ(doc["v"].ToDouble(), 1e39);
}

TEST(ProjectDocument, TextsAreWrittenVerbatim) {
    // Many of these look like JSON or hold characters that need escaping. The length 8 is given
    // for the text with a zero byte because construction from a plain literal would stop at that
    // byte.
    const std::vector<std::string> texts = {"{",
                                            "[",
                                            "}",
                                            "]",
                                            "{\"a\": 1}",
                                            "[1, 2]",
                                            "\\[x\\]",
                                            "a\\{b",
                                            "\"quoted\"",
                                            "line\nbreak\ttab",
                                            "中文 文本",
                                            "",
                                            std::string("nul\0byte", 8),
                                            "%Y-%m-%d"};
    nlohmann::ordered_json written = nlohmann::ordered_json::object();
    written["texts"] = texts;
    const ParsedDocument doc = Written(written);
    const FileNode list = doc["texts"];
    // Ends the test on a wrong count, so the loop below does not index past the list.
    ASSERT_EQ(list.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(list.at(i).ToString(), texts[i]) << i;
    }
}

// Stored projects were written by the library's own compact dump: each record line stays the same.
TEST(ProjectDocument, RecordLinesAreTheLibrarysCompactDump) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    // The zero byte is appended separately, since the literal would end at it.
    record["text"] = std::string("q\"b\\s/\x01\x1f\x7f\b\f\n\r\t中文") + std::string(1, '\0');
    // The smallest int is written as a subtraction because the literal 2147483648 does not fit an
    // int.
    record["numbers"] = {0,      -1,  2147483647, -2147483647 - 1,    0.1, -0.0, 1e300,
                         5e-324, 1.0, 123456.789, 0.30000000000000004};
    record["big"] = std::numeric_limits<std::uint64_t>::max();
    record["empty"] = nlohmann::ordered_json::object();
    record["nested"] = {{{"a", nlohmann::ordered_json::array()}, {"\u00e9", "x"}}};
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    document["version"] = 3;
    // Two records are needed to see the comma between lines and its absence after the last one.
    document["records"] = {record, record};
    // An indent of -1 asks for the compact form, and false keeps characters outside ASCII as they
    // are instead of escaping them.
    const std::string line = record.dump(-1, ' ', false);
    EXPECT_EQ(DumpProjectDocument(document),
              "{\n    \"version\": 3,\n    \"records\": [\n        " + line + ",\n        " + line + "\n    ]\n}\n");
}

TEST(ProjectDocument, InvalidUtf8IsRefusedOnWriting) {
    nlohmann::ordered_json written = nlohmann::ordered_json::object();
    for (const std::string text : {"\xff\xfe", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\xe4\xb8"}) {
        written["name"] = text;
        EXPECT_ANY_THROW(DumpProjectDocument(written)) << text;
        // Shows that the library refuses the same text, so the project's writer is no stricter
        // than the library here.
        EXPECT_ANY_THROW(written.dump(-1, ' ', false)) << text;
    }
}

TEST(JsonValues, NonFiniteNumbersAreNeverWritten) {
    // JSON has no form for these values. The library would write them as null, which the parser
    // refuses, so the saved project could not be opened again.
    EXPECT_ANY_THROW(JsonDouble(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_ANY_THROW(JsonDouble(std::numeric_limits<double>::infinity()));
    EXPECT_ANY_THROW(JsonFloat(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_ANY_THROW(JsonFloat(-std::numeric_limits<float>::infinity()));
    // Colours are written as signed 32-bit numbers: 0xff101923 is 4279245091, and subtracting
    // 4294967296 gives -15722205. With the top bit clear, as in 0x7fffffff, the number stays
    // positive.
    EXPECT_EQ(JsonColor(0xffffffffu), -1);
    EXPECT_EQ(JsonColor(0xff101923u), -15722205);
    EXPECT_EQ(JsonColor(0x7fffffffu), 2147483647);
}

TEST(JsonValues, FloatsAreWrittenShortAndReadBackExactly) {
    // Plain widening of 0.1f to double would give 0.10000000149011612; the result must be the
    // double nearest to 0.1.
    EXPECT_EQ(JsonFloat(0.1f), 0.1);
    for (const float value : {0.1f, 1.0f / 3.0f, 0.33333334f, 16384.0f, 1e-30f, FLT_MAX, -FLT_MIN, 0.01f, 12.345678f}) {
        nlohmann::ordered_json written = nlohmann::ordered_json::object();
        written["v"] = JsonFloat(value);
        const ParsedDocument doc = Written(written);
        // Compared exactly: the short decimal passes through text and a double and must still
        // round to the same float.
        EXPECT_EQ(doc["v"].ToFloat(), value) << value;
    }
}

}  // namespace

namespace {

TEST(ProjectDocument, DeepNestingIsRefusedWithoutExhaustingTheStack) {
    // A parser that recursed once per bracket without a limit would need 200000 nested calls here.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_ANY_THROW(ParseProjectDocument(deep));
    std::string nested = "{\"a\":";
    // Twenty arrays inside one object make 21 levels, which is within the limit.
    for (int i = 0; i < 20; ++i) nested += "[";
    nested += "1";
    for (int i = 0; i < 20; ++i) nested += "]";
    EXPECT_NO_THROW(ParseProjectDocument(nested + "}"));
}

TEST(ProjectDocument, InvalidUtf8IsRefusedOnReading) {
    // The counterpart of the writing test: the bytes FF and FE occur in no valid UTF-8 text.
    EXPECT_ANY_THROW(ParseProjectDocument("{\"name\": \"\xff\xfe\"}"));
}

}  // namespace
