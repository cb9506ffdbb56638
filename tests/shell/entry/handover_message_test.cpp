/*
 * Pins the handover text in both directions: start options give a mode letter, BuildHandoverText
 * turns letter and UTF-8 path into little-endian UTF-16 bytes, and ParseHandoverMessage turns such
 * bytes back into a request or gives nothing. Utf16Bytes spells out expected and malformed texts
 * without the builder, so a mistake shared by builder and parser can't hide behind the round trip.
 * The s suffix on the literals keeps their embedded zeros, so a closing \0 counts as a unit.
 */
#include "shell/entry/handover_message.h"

#include <gtest/gtest.h>

#include "handover_bytes.h"

namespace {

using namespace std::string_literals;

TEST(HandoverMessage, ModeLetterFollowsTheStartMode) {
    StartupOptions options;
    EXPECT_EQ(HandoverModeLetter(options), 'E');
    options.editor = false;
    EXPECT_EQ(HandoverModeLetter(options), 'R');
    // Auto start without locked leaves the letter at R; the options carry over from check to
    // check, so adding locked next gives A.
    options.auto_start = true;
    EXPECT_EQ(HandoverModeLetter(options), 'R');
    options.locked = true;
    EXPECT_EQ(HandoverModeLetter(options), 'A');
    options.auto_start = false;
    EXPECT_EQ(HandoverModeLetter(options), 'L');
}

TEST(HandoverMessage, BuiltTextIsLetterLineFeedPathAndZero) {
    const auto text = BuildHandoverText('L', "/工程/a.hmi");
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, Utf16Bytes(u"L\n/工程/a.hmi\0"s));
}

TEST(HandoverMessage, RoundTripOfEveryLetter) {
    struct Expect {
        char letter;
        bool editor, locked, auto_start;
    };
    for (const Expect e : {Expect{'E', true, false, false}, Expect{'R', false, false, false},
                           Expect{'L', false, true, false}, Expect{'A', false, true, true}}) {
        SCOPED_TRACE(e.letter);
        // The emoji needs a surrogate pair in UTF-16, so the round trip also covers characters
        // that take two units.
        const auto text = BuildHandoverText(e.letter, "/plant/灌装线 😀.hmi");
        ASSERT_TRUE(text);
        const auto request = ParseHandoverMessage(kHandoverIdentifier, *text);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->editor, e.editor);
        EXPECT_EQ(request->locked, e.locked);
        EXPECT_EQ(request->auto_start, e.auto_start);
        EXPECT_EQ(request->path, "/plant/灌装线 😀.hmi");
    }
}

TEST(HandoverMessage, SenderRefusesPathsTheReceiverCouldNotTake) {
    EXPECT_FALSE(BuildHandoverText('E', "/plant/\xff\xfe.hmi"));  // not UTF-8
    // Letter, line feed and closing zero take three of the kHandoverMaxBytes / 2 units and each
    // 'a' takes one, so this path fills the message exactly; one more letter puts it two bytes
    // over.
    const std::string longest(kHandoverMaxBytes / 2 - 3, 'a');
    EXPECT_TRUE(BuildHandoverText('E', longest));
    EXPECT_FALSE(BuildHandoverText('E', longest + "a"));
}

TEST(HandoverMessage, EdgeValidMessages) {
    const auto empty_path = ParseHandoverMessage(kHandoverIdentifier, Utf16Bytes(u"E\n\0"s));
    ASSERT_TRUE(empty_path);
    EXPECT_TRUE(empty_path->path.empty());
    EXPECT_TRUE(empty_path->editor);

    // The path ends at the first zero: what follows it, here /b, is dropped and the message is
    // still accepted.
    const auto embedded_zero = ParseHandoverMessage(kHandoverIdentifier, Utf16Bytes(u"R\n/a.hmi\0/b\0"s));
    ASSERT_TRUE(embedded_zero);
    EXPECT_EQ(embedded_zero->path, "/a.hmi");

    auto largest = Utf16Bytes(u"E\n"s + std::u16string(kHandoverMaxBytes / 2 - 3, u'x') + u"\0"s);
    ASSERT_EQ(largest.size(), kHandoverMaxBytes);
    EXPECT_TRUE(ParseHandoverMessage(kHandoverIdentifier, largest));
}

TEST(HandoverMessage, MalformedMessagesAreRefused) {
    struct Case {
        const char* name;
        std::uint32_t identifier;
        std::vector<std::uint8_t> text;
    };
    // Letter, line feed and zero make six bytes; one byte more or fewer leaves half a UTF-16 unit.
    auto odd = Utf16Bytes(u"E\n\0"s);
    odd.push_back(0);
    auto five = Utf16Bytes(u"E\n\0"s);
    five.pop_back();
    // The 4-byte row is one unit short of the shortest accepted message, and the 65538-byte row
    // one unit over the largest.
    const std::vector<Case> cases = {
        {"wrong identifier", 0x314D4948, Utf16Bytes(u"E\n\0"s)},
        {"empty", kHandoverIdentifier, {}},
        {"five bytes", kHandoverIdentifier, five},
        {"seven bytes", kHandoverIdentifier, odd},
        {"4 bytes", kHandoverIdentifier, Utf16Bytes(u"E\0"s)},
        {"65538 bytes", kHandoverIdentifier,
         Utf16Bytes(u"E\n"s + std::u16string(kHandoverMaxBytes / 2 - 2, u'x') + u"\0"s)},
        {"no terminating zero", kHandoverIdentifier, Utf16Bytes(u"E\n/a.hmi"s)},
        {"lower-case letter", kHandoverIdentifier, Utf16Bytes(u"e\n/a.hmi\0"s)},
        {"unknown letter", kHandoverIdentifier, Utf16Bytes(u"X\n/a.hmi\0"s)},
        {"first line too long", kHandoverIdentifier, Utf16Bytes(u"EE\n/a.hmi\0"s)},
        {"no line feed", kHandoverIdentifier, Utf16Bytes(u"E/a.hmi\0"s)},
        {"unpaired surrogate", kHandoverIdentifier, Utf16Bytes(u"E\n/a\xD800.hmi\0"s)},
        {"lone low surrogate", kHandoverIdentifier, Utf16Bytes(u"E\n\xDC00\0"s)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ParseHandoverMessage(c.identifier, c.text));
    }
}

}  // namespace
