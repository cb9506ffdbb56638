/*
 * Holds ParseProjectDocument to the behaviour of nlohmann::json, which acts as the reference: both
 * parse the same text and ExpectSameTree walks the two results side by side. Fixed tables cover
 * edge numbers, refused texts, nesting, fault positions, repeated keys and the release of a
 * collection. RandomJson then generates documents from fixed seeds, some of them damaged, to reach
 * combinations the tables do not list. The parser is deliberately stricter than the library about
 * true, false, null and depth, so those differences are tested with texts of their own and kept
 * out of the comparison.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "document_support.h"
#include "model/project_file/document_syntax_error.h"

namespace {

// Compares a parsed node with the library's reading of the same text, through what the reader
// sees: kinds, the conversions of numbers (a real's exact bits), texts, sizes and keys.
template <typename Json>
void ExpectSameTree(const Json& expected, const FileNode& actual, const std::string& path) {
    // ASSERT leaves only the current call, so after a mismatch in one child the parent's loop
    // still goes on to its siblings. The random tests therefore ask HasFailure after each
    // comparison.
    ASSERT_FALSE(actual.empty()) << path;
    if (expected.is_object()) {
        ASSERT_TRUE(actual.IsMap()) << path;
        for (const auto& [key, value] : expected.items()) {
            // When a key is repeated the library keeps one entry with the last value, so this
            // lookup also checks that the node answers with the last one.
            ExpectSameTree(value, actual[key], path + "/" + key);
        }
    } else if (expected.is_array()) {
        ASSERT_TRUE(actual.IsSeq()) << path;
        ASSERT_EQ(actual.size(), expected.size()) << path;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ExpectSameTree(expected[i], actual.at(i), path + "/" + std::to_string(i));
        }
    } else if (expected.is_string()) {
        ASSERT_TRUE(actual.IsString()) << path;
        EXPECT_EQ(actual.ToString(), expected.template get<std::string>()) << path;
    } else if (expected.is_number_integer()) {
        // The library counts signed and unsigned 64-bit values as integers. A whole number beyond
        // both ranges, such as 18446744073709551616, becomes a real there and is compared in the
        // last branch, where IsInt must be false.
        ASSERT_TRUE(actual.IsInt()) << path;
        EXPECT_EQ(actual.ToDouble(), expected.template get<double>()) << path;
        const double wide = expected.template get<double>();
        // The clamp is worked out on the double because an unsigned value above the signed 64-bit
        // range would not fit a signed integer type. For example 18446744073709551615 becomes
        // about 1.8e19 and gives INT_MAX, and the cast runs only for values that fit an int.
        const int clamped = wide >= INT_MAX ? INT_MAX : wide <= INT_MIN ? INT_MIN : static_cast<int>(wide);
        EXPECT_EQ(actual.ToInt(), clamped) << path;
    } else {
        // What is left must be a real; true, false or null in the library's tree would stop here.
        ASSERT_TRUE(expected.is_number_float()) << path;
        ASSERT_TRUE(actual.IsNumber()) << path;
        EXPECT_FALSE(actual.IsInt()) << path;
        const double want = expected.template get<double>();
        const double got = actual.ToDouble();
        // Comparing bytes tells -0.0 from 0.0, which == would take as equal.
        EXPECT_EQ(std::memcmp(&want, &got, sizeof(double)), 0) << path << ": " << got << " != " << want;
    }
}

// Edge numbers, escapes and the byte-order mark, each inside a record as a file holds it.
TEST(DocumentParser, ReadsEdgeValuesAsTheLibraryDoes) {
    // Several entries sit on either side of a limit. 3e-324 rounds up to the smallest subnormal,
    // while 2e-324 is less than half of it and rounds to zero. 9223372036854775807 and
    // 18446744073709551615 are the largest signed and unsigned 64-bit values, each followed by its
    // successor. The entry ending in e320 has an exponent too large for a double, but its leading
    // zeros bring the value back into range, so the exponent alone must not decide.
    const std::vector<std::string> values = {"-0",
                                             "-0.0",
                                             "0",
                                             "0.0",
                                             "1e308",
                                             "1.7976931348623157e308",
                                             "5e-324",
                                             "3e-324",
                                             "2e-324",
                                             "1e-400",
                                             "-1e-400",
                                             "2.2250738585072011e-308",
                                             "0.30000000000000004",
                                             "1E+2",
                                             "1e-2",
                                             "123456789012345678",
                                             "9223372036854775807",
                                             "9223372036854775808",
                                             "18446744073709551615",
                                             "18446744073709551616",
                                             "-9223372036854775808",
                                             "-9223372036854775809",
                                             "123456789012345678901234567890",
                                             "0.000000000000000000001e320",
                                             "2147483647.5",
                                             "-2147483648.5",
                                             "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"",
                                             "\"\\u00e9\\u4E2D\"",
                                             "\"\\ud83d\\ude00 and \\uD834\\uDD1E\"",
                                             "\"nul \\u0000 inside\"",
                                             "\"a long text with an escape at its very end.......\\n\"",
                                             "\"中文，😀 and é\"",
                                             "\"\x7f\"",
                                             "[]",
                                             "{}",
                                             "[[],[{}]]"};
    for (const std::string& value : values) {
        const std::string text = "{\"records\": [{\"v\": " + value + "}]}";
        const ParsedDocument doc(text);
        ExpectSameTree(nlohmann::json::parse(text), doc.Root(), value);
    }
    // The mark is accepted as the very first bytes, and blanks may follow both it and the closing
    // brace. The next test refuses a mark that is cut short or comes after a space.
    const ParsedDocument with_mark("\xEF\xBB\xBF {\"v\": 1}\r\n\t ");
    EXPECT_EQ(with_mark["v"].ToInt(), 1);
}

TEST(DocumentParser, RefusesWhatTheLibraryRefusesAndValuesProjectFilesNeverHold) {
    // The less obvious entries: a form feed is not JSON white space; the number with 400 zeros is
    // well formed but overflows a double; a surrogate escape needs its partner in the right order.
    // Among the raw bytes, C0 AF is an overlong form, ED A0 80 encodes a surrogate, F4 90 80 80
    // lies above U+10FFFF, and E4 B8 is a three-byte character cut after two.
    const std::vector<std::string> refused = {
        // syntax
        "", " ", "{", "{\"v\": 1", "{\"v\": 1,}", "{\"v\" 1}", "{v: 1}", "{1: 2}", "[1,]", "[1 2]", "[,1]", "{} {}",
        "{\"v\": 1} x", "{\"v\": 1}\f", "{\"v\": 'a'}", "\xEF\xBB{}", " \xEF\xBB\xBF{}",
        // numbers
        "[01]", "[-01]", "[-]", "[1.]", "[.5]", "[+1]", "[1e]", "[1e+]", "[0x10]", "[1.5e3.2]", "[--1]", "[NaN]",
        "[Infinity]", "[-Infinity]", "[1e309]", "[-1e309]", "[0.1e310]", "[0.000000000000000000001e330]",
        "[1" + std::string(400, '0') + "]",
        // kinds a project file never holds
        "[true]", "[false]", "[null]", "{\"v\": [false]}", "[tru]",
        // strings
        "[\"open]", "[\"a\x01\"]", "[\"tab\there\"]", "[\"\\x\"]", "[\"\\u12\"]", "[\"\\uZZZZ\"]", "[\"\\udc00\"]",
        "[\"\\ud800\"]", "[\"\\ud800\\u0041\"]", "[\"\\ud800x\"]", "[\"\\", "[\"\xff\"]", "[\"\xc0\xaf\"]",
        "[\"\xed\xa0\x80\"]", "[\"\xf4\x90\x80\x80\"]", "[\"\xe4\xb8\"]", "[\"\xe4\xb8",
        "[\"a long valid prefix ending badly \x80\"]", "{\"\xff\": 1}"};
    for (const std::string& text : refused) {
        EXPECT_THROW(ParseProjectDocument(text), std::runtime_error) << text;
    }
}

// Wraps the number 1 in the given count of containers: two levels give [[1]] or {"k":{"k":1}}. The
// number itself adds no level, so depth is exactly the count of open containers.
std::string Nested(int depth, char open, char close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open == '{' ? "{\"k\":" : std::string(1, open);
    text += "1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
}

TEST(DocumentParser, SixtyFourLevelsOfNestingAreReadAndOneMoreIsRefused) {
    for (const auto& [open, close] : {std::pair{'[', ']'}, std::pair{'{', '}'}}) {
        EXPECT_NO_THROW(ParseProjectDocument(Nested(64, open, close))) << open;
        EXPECT_THROW(ParseProjectDocument(Nested(65, open, close)), std::runtime_error) << open;
    }
}

// The first fault in the text decides: a syntax error early in a document far too large for its
// memory is a syntax error, and a fault after the point where the memory ran out is never seen.
TEST(DocumentParser, TheFirstFaultInTheTextDecides) {
    // Each element takes three bytes of text but needs a value in the tree, so about 8 MiB of them
    // run into the parser's memory limit.
    std::string empties = "[{}";
    while (empties.size() < 8u << 20) empties += ",{}";
    // The stray comma before the bracket is a syntax error, but it stands at the very end, after
    // the memory has run out.
    const std::string too_large_then_broken = empties + ",]";
    EXPECT_THROW(ParseProjectDocument(too_large_then_broken), DocumentTooLarge);
    // Dropping the first three characters of empties and putting "[{}}" in their place moves the
    // fault to the fourth character: a second closing brace where only a comma or a bracket may
    // stand.
    const std::string broken_then_too_large = "[{}}" + empties.substr(3) + "]";
    try {
        // DocumentTooLarge has its own clause ahead of the general one, so a refusal for size is
        // reported as a failure and does not pass as the expected syntax error.
        ParseProjectDocument(broken_then_too_large);
        ADD_FAILURE() << "accepted";
    } catch (const DocumentTooLarge&) {
        ADD_FAILURE() << "refused for its size";
    } catch (const std::runtime_error&) {
    }
}

// A fault names the place reading stopped: lines counted from 1 at each line feed, columns in
// characters (a Chinese character is one), so an editor finds it.
TEST(DocumentParser, AFaultNamesItsLineAndColumn) {
    const struct {
        std::string text;
        std::size_t line;
        std::size_t column;
        std::string what;
    } cases[] = {
        {"{\"a\": 1,}", 1, 9, "syntax error in project file"},
        {"{\"a\": 1,\n  \"b\": tru}", 2, 8, "value kind not used by project files"},
        {"{\"名称\": \"泵\", x}", 1, 13, "syntax error in project file"},
        {"\xEF\xBB\xBF{\r\n\"a\": [1, 2", 2, 11, "project file ends early"},
        {"{}\n\n x", 3, 2, "text after the project document"},
    };
    for (const auto& c : cases) {
        // Only DocumentSyntaxError is caught, so an exception of another type leaves the test body
        // and fails the test.
        try {
            ParseProjectDocument(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const DocumentSyntaxError& fault) {
            EXPECT_EQ(fault.line, c.line) << c.text;
            EXPECT_EQ(fault.column, c.column) << c.text;
            EXPECT_EQ(std::string(fault.what()), c.what) << c.text;
        }
    }
}

// Of keys repeated in one object the last is read, whether the object is small or large, shares
// its keys with the record before it or spells a key with an escape.
TEST(DocumentParser, TheLastOfRepeatedKeysIsRead) {
    std::string large = "{";
    for (int i = 0; i < 40; ++i) {
        large += "\"key" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    // These two follow the trailing comma left by the loop and repeat its eighth and last key, so
    // the object has 42 members with 40 different keys.
    large += "\"key7\": 700, \"key39\": 3900}";
    const ParsedDocument doc(
        "{\"records\": [{\"a\": 1, \"b\": 2, \"a\": 3}, {\"a\": 4, \"b\": 5, \"a\": 6},"
        " {\"a\": 7, \"\\u0061\": 8}, {\"b\": 9}, " +
        large + "]}");
    const FileNode records = doc["records"];
    EXPECT_EQ(records.at(0)["a"].ToInt(), 3);
    EXPECT_EQ(records.at(1)["a"].ToInt(), 6);
    EXPECT_EQ(records.at(1)["b"].ToInt(), 5);
    EXPECT_EQ(records.at(2)["a"].ToInt(), 8);
    // The record holds only b; an a must not be carried over from the records before it.
    EXPECT_TRUE(records.at(3)["a"].empty());
    EXPECT_EQ(records.at(4)["key7"].ToInt(), 700);
    EXPECT_EQ(records.at(4)["key39"].ToInt(), 3900);
    // A key that is not repeated keeps its value in the large object.
    EXPECT_EQ(records.at(4)["key8"].ToInt(), 8);
}

// Records that share their keys and records that differ in one key, or in the order of two.
TEST(DocumentParser, RecordsWithTheSameOrDifferentKeysKeepTheirOwnValues) {
    // "nime" has the length of "name", so length alone cannot tell the third record's keys from
    // those before it. The fourth has the same keys in the other order, and the fifth stops after
    // the first key.
    const ParsedDocument doc(
        "{\"records\": [{\"id\": 1, \"name\": \"a\"}, {\"id\": 2, \"name\": \"b\"},"
        " {\"id\": 3, \"nime\": \"c\"}, {\"name\": \"d\", \"id\": 4}, {\"id\": 5}],"
        " \"other\": [{\"id\": 6, \"name\": \"e\"}]}");
    const FileNode records = doc["records"];
    // An empty text stands for a record without "name", since an absent key reads as one.
    const std::vector<std::pair<int, std::string>> expected = {{1, "a"}, {2, "b"}, {3, ""}, {4, "d"}, {5, ""}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(records.at(i)["id"].ToInt(), expected[i].first) << i;
        EXPECT_EQ(records.at(i)["name"].ToString(), expected[i].second) << i;
    }
    EXPECT_EQ(records.at(2)["nime"].ToString(), "c");
    EXPECT_EQ(doc["other"].at(0)["name"].ToString(), "e");
}

// A released collection frees its memory and reads as empty; the rest of the document stays.
TEST(DocumentParser, AReleasedCollectionFreesItsValuesAndLeavesTheOthers) {
    std::string text = "{\"tags\": [";
    for (int i = 0; i < 20000; ++i) {
        // The escape makes the decoded name differ from the bytes in the file. The widget's name
        // has one as well, so the check after the release covers a decoded text that has to
        // survive.
        text += (i ? "," : "") + std::string("{\"id\": 1, \"name\": \"t\\n\"}");
    }
    text += "], \"widgets\": [{\"id\": 7, \"name\": \"w\\n\"}], \"version\": 3}";
    ParsedProjectDocument doc = ParseProjectDocument(text);
    // Must be taken before the release, as it is the figure the freed memory is measured against.
    const std::size_t before = doc.bytes();
    doc.ReleaseMember("tags");
    // Each of the 20000 records needs at least three values: the object, its id and its name. The
    // amount is added on the left because subtracting unsigned sizes would wrap if too little had
    // been freed.
    EXPECT_LT(doc.bytes() + 20000 * 3 * sizeof(DocumentValue), before);
    EXPECT_EQ(doc.root()["tags"].size(), 0u);
    EXPECT_EQ(doc.root()["widgets"].at(0)["name"].ToString(), "w\n");
    EXPECT_EQ(doc.root()["version"].ToInt(), 3);
}

// Random documents, most of them valid and some with one byte changed or cut short: accepted
// exactly when the library accepts them (no document here nests deeply or holds true, false or
// null), and then read as the library reads them.
class RandomJson {
public:
    // A seed repeats the same documents within one build. Another standard library or compiler may
    // give others, because the results of uniform_int_distribution and the order in which the
    // operands of + are evaluated are not fixed by the standard.
    explicit RandomJson(unsigned seed) : random_(seed) {}

    // The outermost value is always an object with 0 to 7 members. Their values start at depth 1,
    // because one container is already open around them.
    std::string Document() {
        std::string text = Space() + "{";
        const int members = Pick(8);
        for (int i = 0; i < members; ++i) {
            text += (i ? "," : "") + Space() + Key() + Space() + ":" + Space() + Value(1) + Space();
        }
        return text + "}" + Space();
    }

    // Changes one place in a copy of the text. The result may still be valid, for instance when a
    // byte inside a string is replaced, so callers must ask the library whether it is.
    std::string Damaged(std::string text) {
        static const std::string bytes = "\"\\{}[],:0e-.+ \x01\xff\xc3u";
        // The text must not be empty, or Pick would get an empty range; Document returns at least
        // the two braces.
        const std::size_t at = Pick(static_cast<int>(text.size()));
        switch (Pick(3)) {
        case 0: text[at] = bytes[Pick(static_cast<int>(bytes.size()))]; break;
        case 1: text.insert(at, 1, bytes[Pick(static_cast<int>(bytes.size()))]); break;
        // Keeps the bytes before the chosen place, which is nothing at all when that place is 0.
        default: text.resize(at);
        }
        return text;
    }

private:
    // Returns 0 to count - 1, so count must be at least 1. Where the result indexes a table, the
    // literal count has to match the table's length: a larger one reads past its end, a smaller
    // one leaves entries unused.
    int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }

    std::string Space() {
        static const char* spaces[] = {"", "", "", " ", "\n", "\t", "\r\n    "};
        return spaces[Pick(7)];
    }

    std::string Key() {
        static const char* keys[] = {"\"id\"",
                                     "\"name\"",
                                     "\"x\"",
                                     "\"y\"",
                                     "\"\\u0078\"",
                                     "\"é\"",
                                     "\"display_condition_value\"",
                                     "\"display_condition_tag_id\"",
                                     "\"\""};
        return keys[Pick(9)];
    }

    std::string Value(int depth) {
        // From depth 6 on only kinds 2 to 4 remain, which are texts and numbers, so the recursion
        // ends. A list of records begun at depth 5 opens two more containers, which makes seven
        // levels the deepest, well below the parser's 64.
        const int kind = depth >= 6 ? 2 + Pick(3) : Pick(6);
        switch (kind) {
        case 0:
        case 5: {
            // Records: objects mostly of the same keys in the same order.
            std::string text = "[";
            const int count = Pick(6);
            // Chosen once for the whole list, so its records have the same number of members.
            const int members = 1 + Pick(4);
            for (int i = 0; i < count; ++i) {
                text += (i ? "," : "") + Space() + "{";
                for (int m = 0; m < members; ++m) {
                    // One key in eight comes from the general table, which breaks the shared
                    // pattern k0, k1, ... and can repeat a key within the record.
                    const std::string key = Pick(8) == 0 ? Key() : "\"k" + std::to_string(m) + "\"";
                    // The depth grows by two because both the list and the record are open around
                    // this value.
                    text += (m ? "," : "") + key + ":" + Space() + Value(depth + 2);
                }
                text += "}";
            }
            return text + Space() + "]";
        }
        case 1: {
            std::string text = "{";
            const int members = Pick(5);
            for (int i = 0; i < members; ++i) text += (i ? "," : "") + Key() + ":" + Value(depth + 1);
            return text + "}";
        }
        case 2: return String();
        default: return Number();
        }
    }

    std::string String() {
        // Each piece is valid by itself, and the surrogate pair is a single piece, so joining
        // pieces in any order gives a valid string. The last piece checks that brackets inside a
        // text are not taken as structure.
        static const char* pieces[] = {
            "a",       "text ",   "0123456789abcdef", "\\n",     "\\\"", "\\\\", "\\/", "\\t",  "\\b\\f\\r",
            "\\u00e9", "\\u4e2d", "\\ud83d\\ude00",   "\\u0000", "é",    "中文", "😀",   "\x7f", "{[:,]}"};
        std::string text = "\"";
        const int count = Pick(6);
        for (int i = 0; i < count; ++i) text += pieces[Pick(18)];
        return text + "\"";
    }

    std::string Number() {
        static const char* fixed[] = {"0",
                                      "-0",
                                      "-0.0",
                                      "9223372036854775807",
                                      "9223372036854775808",
                                      "18446744073709551615",
                                      "18446744073709551616",
                                      "-9223372036854775808",
                                      "-9223372036854775809",
                                      "5e-324"};
        if (Pick(5) == 0) return fixed[Pick(10)];
        std::string text = Pick(3) == 0 ? "-" : "";
        // With 1 to 20 digits a number can pass the unsigned 64-bit limit, which itself has 20.
        const int digits = 1 + Pick(20);
        // The first digit is never 0, because JSON forbids leading zeros.
        text += static_cast<char>('1' + Pick(9));
        for (int i = 1; i < digits; ++i) text += static_cast<char>('0' + Pick(10));
        if (Pick(2) == 0) {
            text += ".";
            for (int i = 0, n = 1 + Pick(12); i < n; ++i) text += static_cast<char>('0' + Pick(10));
        }
        if (Pick(3) == 0) {
            text += "eE"[Pick(2)];
            if (Pick(2) == 0) text += "+-"[Pick(2)];
            // One exponent in eight may reach 339, which can overflow a double. Such a document is
            // refused even though it was not damaged.
            text += std::to_string(Pick(8) == 0 ? Pick(340) : Pick(30));
        }
        return text;
    }

    // Every pick advances this state, so a document depends on all the calls made before it.
    std::mt19937 random_;
};

TEST(DocumentParser, RandomDocumentsAreReadAsTheLibraryReadsThem) {
    RandomJson random(20261213);
    // Counted so that the test cannot pass on refusals alone.
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        std::string text = random.Document();
        // Damages 1334 of the 4000 documents. The other 2666 leave room above the bound checked at
        // the end for those refused because a number overflows.
        if (i % 3 == 0) text = random.Damaged(text);
        nlohmann::json expected;
        bool library_accepts = true;
        try {
            expected = nlohmann::json::parse(text);
        } catch (const nlohmann::json::exception&) {
            library_accepts = false;
        }
        if (!library_accepts) {
            EXPECT_THROW(ParseProjectDocument(text), std::runtime_error) << text;
            continue;
        }
        ++accepted;
        // Stands outside the try block, so if the parser refuses a text the library accepted, the
        // exception fails the test.
        const ParsedDocument doc(text);
        ExpectSameTree(expected, doc.Root(), text);
        if (testing::Test::HasFailure()) return;
    }
    // Most documents are read, not refused.
    EXPECT_GT(accepted, 2000);
}

// The text a save writes of a document reads back as the document's values.
TEST(DocumentParser, DumpedDocumentsReadBackAsTheirValues) {
    RandomJson random(7);
    for (int i = 0; i < 1000; ++i) {
        nlohmann::ordered_json document;
        try {
            // The generator can write a number too large for a double, which the library refuses;
            // such documents are skipped.
            document = nlohmann::ordered_json::parse(random.Document());
        } catch (const nlohmann::json::exception&) {
            continue;
        }
        const std::string text = DumpProjectDocument(document);
        const ParsedDocument parsed(text);
        // Here the reference is the tree before it was written, so a fault in either the writer or
        // the parser shows up as a difference.
        ExpectSameTree(document, parsed.Root(), text);
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace
