/*
 * Looks up one key in an ini file by reading it line by line from the start on each call, with
 * nothing cached. ReadProfileInt builds on ReadProfileString and turns the text into a number.
 */
#include "Tools/PrivateProfile.h"

#include <strings.h>
#include <cstdlib>
#include <fstream>

namespace {
// Also removes the carriage return that a binary read leaves at the end of a line.
std::string Trimmed(const std::string& text) {
    const size_t nFirst = text.find_first_not_of(" \t\r\n");
    if (nFirst == std::string::npos) {
        return "";
    }
    return text.substr(nFirst, text.find_last_not_of(" \t\r\n") - nFirst + 1);
}
}  // namespace

bool ReadProfileString(const char* pPath, const char* pSection, const char* pKey, std::string& value) {
    std::ifstream file(pPath, std::ios::binary);
    if (!file) {
        return false;
    }
    bool bInSection = false;
    std::string line;
    while (std::getline(file, line)) {
        const std::string text = Trimmed(line);
        if (!text.empty() && text[0] == '[') {
            const size_t nEnd = text.find(']');
            bInSection =
                nEnd != std::string::npos && strcasecmp(Trimmed(text.substr(1, nEnd - 1)).c_str(), pSection) == 0;
            continue;
        }
        const size_t nEquals = text.find('=');
        // The first match wins, and a section that appears twice is searched in both places.
        if (bInSection && nEquals != std::string::npos &&
            strcasecmp(Trimmed(text.substr(0, nEquals)).c_str(), pKey) == 0) {
            value = Trimmed(text.substr(nEquals + 1));
            return true;
        }
    }
    return false;
}

int ReadProfileInt(const char* pPath, const char* pSection, const char* pKey, int nDefault) {
    std::string value;
    if (!ReadProfileString(pPath, pSection, pKey, value)) {
        return nDefault;
    }
    char* pEnd = nullptr;
    const long nValue = strtol(value.c_str(), &pEnd, 10);
    // Text after the digits is ignored, so "12ab" gives 12, while an empty value or one beyond
    // plus or minus 0x7FFFFFFF gives the default.
    if (pEnd == value.c_str() || nValue < -0x7FFFFFFFL || nValue > 0x7FFFFFFFL) {
        return nDefault;
    }
    return static_cast<int>(nValue);
}
