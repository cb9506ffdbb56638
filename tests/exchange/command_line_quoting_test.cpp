/*
 * Checks QuoteCommandLineArgument against the Windows rules for splitting a command line. A small
 * splitter acts as its inverse: whatever is quoted must come back from it as the same argument. A
 * table fixes the exact quoted text for single values, and a random run joins several quoted
 * values into one line, where a wrong backslash or quote would also disturb the neighbouring
 * arguments.
 */
#include "exchange/command_line_quoting.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The documented Windows splitting of the arguments after the program name: blanks and tabs
// separate arguments outside quotes; 2n backslashes before a quote give n backslashes and the quote
// toggles quoting; 2n+1 give n backslashes and a literal quote; other backslashes are literal;
// inside quotes a doubled quote is a literal quote.
std::vector<std::wstring> SplitWindowsArguments(const std::wstring& line) {
    std::vector<std::wstring> arguments;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
        if (i == line.size()) break;
        std::wstring argument;
        bool quoted = false;
        while (i < line.size()) {
            const wchar_t c = line[i];
            if (!quoted && (c == L' ' || c == L'\t')) break;
            if (c == L'\\') {
                std::size_t run = 0;
                // The whole run is read before anything is appended, because its meaning depends
                // on the character that follows it.
                while (i < line.size() && line[i] == L'\\') {
                    ++run;
                    ++i;
                }
                if (i < line.size() && line[i] == L'"') {
                    argument.append(run / 2, L'\\');
                    // Three backslashes and a quote give 3 / 2 = 1 backslash and a literal quote,
                    // which is consumed here so that it cannot toggle quoting. After an even run i
                    // stays on the quote, and the next pass handles it as a quoting mark.
                    if (run % 2 == 1) {
                        argument.push_back(L'"');
                        ++i;
                    }
                } else {
                    argument.append(run, L'\\');
                }
                continue;
            }
            if (c == L'"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
                    argument.push_back(L'"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            argument.push_back(c);
            ++i;
        }
        // Appended even when empty, so that a pair of quotes with nothing between them still
        // counts as an argument.
        arguments.push_back(argument);
    }
    return arguments;
}

TEST(CommandLineQuoting, Examples) {
    const struct {
        std::wstring value;
        std::wstring quoted;
    } cases[] = {
        {L"", L"\"\""},
        {L"abc", L"\"abc\""},
        {L"a b\tc", L"\"a b\tc\""},
        {L"C:\\dir\\", L"\"C:\\dir\\\\\""},
        {L"C:\\dir\\\\", L"\"C:\\dir\\\\\\\\\""},
        {L"C:\\a\\b", L"\"C:\\a\\b\""},
        {L"\\\\server\\share", L"\"\\\\server\\share\""},
        {L"say \"hi\"", L"\"say \\\"hi\\\"\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"线体 A", L"\"线体 A\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuoteCommandLineArgument(c.value), c.quoted);
        EXPECT_EQ(SplitWindowsArguments(QuoteCommandLineArgument(c.value)), std::vector<std::wstring>{c.value});
    }
}

TEST(CommandLineQuoting, RandomArgumentsSplitBackWhole) {
    const std::wstring alphabet = L"ab \t\\\"%^&中";
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(20261212);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::wstring> values(1 + random() % 4);
        std::wstring line = L"--switch";
        for (auto& value : values) {
            const std::size_t length = random() % 12;
            for (std::size_t i = 0; i < length; ++i) value.push_back(alphabet[random() % alphabet.size()]);
            line += L" " + QuoteCommandLineArgument(value);
        }
        std::vector<std::wstring> expected{L"--switch"};
        expected.insert(expected.end(), values.begin(), values.end());
        ASSERT_EQ(SplitWindowsArguments(line), expected);
    }
}

}  // namespace
