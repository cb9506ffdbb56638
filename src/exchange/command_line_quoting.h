#pragma once

#include <string>

// The form in which one value is written into a command line for another program, so that the
// started program's standard argument splitting gives back exactly the value: always wrapped in
// double quotes; a run of n backslashes before a quote becomes 2n+1 backslashes and the quote, a
// run of n backslashes at the end becomes 2n. Nothing else is escaped.
std::wstring QuoteCommandLineArgument(const std::wstring& value);
