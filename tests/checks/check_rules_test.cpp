// The small rules every check run stands on: strict UTF-8, parent steps in either separator,
// printable ASCII, the identifier rule and look-ups by id that keep the first match.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <system_error>

#include "checks/check_context.h"
#include "checks/check_text_rules.h"
#include "checks/checked_project.h"

TEST(WidenUtf8, ConvertsValidTextAndRefusesEveryInvalidSequence) {
    EXPECT_EQ(hmi::WidenUtf8(""), L"");
    EXPECT_EQ(hmi::WidenUtf8("中文"), std::wstring(L"\u4E2D\u6587"));
    // The emoji lies above U+FFFF. With a 2-byte wchar_t it needs a surrogate pair, so "a" plus
    // two units gives 3; with a 4-byte wchar_t the size is 2.
    EXPECT_EQ(hmi::WidenUtf8("a\xF0\x9F\x98\x80").size(), sizeof(wchar_t) == 2 ? 3u : 2u);
    // In order: a lead byte without its continuation byte, an overlong encoding, an encoded
    // surrogate, a code point above U+10FFFF, a sequence cut short, and a byte that UTF-8 does not
    // use at all.
    for (const char* invalid : {"\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\xFF"}) {
        try {
            hmi::WidenUtf8(invalid);
            ADD_FAILURE() << "accepted " << testing::PrintToString(std::string(invalid));
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::make_error_code(std::errc::illegal_byte_sequence));
        }
    }
}

TEST(PathHasParentStep, OnlyAWholeDoubleDotElementCountsInEitherSeparator) {
    EXPECT_TRUE(PathHasParentStep("img\\..\\a.png"));
    EXPECT_TRUE(PathHasParentStep("../a.png"));
    EXPECT_TRUE(PathHasParentStep("a/.."));
    EXPECT_FALSE(PathHasParentStep("img\\...\\a.png"));
    EXPECT_FALSE(PathHasParentStep("img\\a..png"));
    EXPECT_FALSE(PathHasParentStep("..a/b"));
}

TEST(HasNonPrintableAscii, TabDelAndMultiByteCharactersCount) {
    const auto check = [](const std::string& text) {
        // The rule takes a begin and an end pointer rather than a string, so the length comes from
        // the caller and not from a terminating zero.
        return HasNonPrintableAscii(text.data(), text.data() + text.size());
    };
    EXPECT_FALSE(check("%Y-%m-%d %H:%M:%S"));
    EXPECT_TRUE(check("%Y-%m-%d\t%H:%M:%S"));
    EXPECT_TRUE(check("%Y年"));
    EXPECT_TRUE(check(std::string("a\x7F")));
}

TEST(CheckTagReference, MissingAndStringTagsAreFindings) {
    CheckedProject project;
    // Tag 2 now exists but holds a string, so it fails on its type, whereas id 0 fails because no
    // tag has it. Both return null, and only the message tells them apart.
    project.tags[1].value_type = 6;
    const std::map<std::string, double> none;
    const HmiVisionKeyTables vision{none, none};
    const HmiCheckContext context(project, vision);
    std::vector<HmiCheckIssue> issues;
    EXPECT_EQ(CheckTagReference(context, issues, 1, "趋势"), &project.tags[0]);
    EXPECT_EQ(CheckTagReference(context, issues, 0, "趋势"), nullptr);
    EXPECT_EQ(CheckTagReference(context, issues, 2, "趋势"), nullptr);
    EXPECT_EQ(Findings(issues), (std::vector<Finding>{Error("趋势", "引用变量不存在：0"),
                                                      Error("趋势", "需要数值变量，不能使用字符串")}));
}

// The first tag with the id in list order, or none.
static const HmiTag* FirstTagWithId(const std::vector<HmiTag>& tags, int id) {
    const auto found = std::find_if(tags.begin(), tags.end(), [id](const HmiTag& tag) { return tag.id == id; });
    return found == tags.end() ? nullptr : &*found;
}

// Duplicates, zero, negative, dense and far-apart ids: the index answers as the linear search.
TEST(FirstIdIndex, AgreesWithTheLinearSearchForEveryId) {
    std::mt19937 random(7);
    // With 500 tags, ids from -3 to 10 leave 14 possible values, so repeats are certain. The
    // largest spread makes the ids so sparse that an index could not hold one slot per possible
    // id.
    for (const int spread : {10, 1000, 2000000000}) {
        std::vector<HmiTag> tags(500);
        std::uniform_int_distribution<int> ids(-3, spread);
        for (HmiTag& tag : tags) tag.id = ids(random);
        const FirstIdIndex<HmiTag> index(tags);
        // The comparison is between pointers, so returning a later tag with the same id fails
        // although the ids are equal.
        for (const HmiTag& tag : tags) EXPECT_EQ(index.Find(tag.id), FirstTagWithId(tags, tag.id));
        // The probes -5 and -4 lie below the generated range, so both sides must answer null for
        // them.
        for (int probe = -5; probe < 50; ++probe) EXPECT_EQ(index.Find(probe), FirstTagWithId(tags, probe));
    }
}

TEST(CheckUniqueIds, ReportsEveryRepeatAndEveryNonPositiveId) {
    std::vector<HmiPage> pages(4);
    // The first 5 is accepted, the second is a repeat, 0 is not positive and the last 5 is a
    // repeat again. That gives three findings in list order, not one per distinct id.
    pages[0].id = 5, pages[1].id = 5, pages[2].id = 0, pages[3].id = 5;
    std::vector<HmiCheckIssue> issues;
    CheckUniqueIds(issues, pages, "页面");
    EXPECT_EQ(Findings(issues),
              (std::vector<Finding>{Error("页面", "编号无效或重复：5"), Error("页面", "编号无效或重复：0"),
                                    Error("页面", "编号无效或重复：5")}));
}
