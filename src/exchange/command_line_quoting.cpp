/*
 * Quotes one value in a single pass, holding back backslashes until the next character decides
 * whether they are doubled.
 */
#include "exchange/command_line_quoting.h"

std::wstring QuoteCommandLineArgument(const std::wstring& value) {
    std::wstring quoted;
    quoted.reserve(value.size() + 2);
    quoted.push_back(L'"');
    std::size_t pending = 0;
    for (const wchar_t c : value) {
        if (c == L'\\') {
            ++pending;
        } else if (c == L'"') {
            quoted.append(2 * pending + 1, L'\\');
            quoted.push_back(c);
            pending = 0;
        } else {
            quoted.append(pending, L'\\');
            quoted.push_back(c);
            pending = 0;
        }
    }
    quoted.append(2 * pending, L'\\');
    quoted.push_back(L'"');
    return quoted;
}
