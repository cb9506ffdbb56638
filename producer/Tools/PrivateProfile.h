// Reads ini files with the profile functions' rules: section and key names without regard to case,
// one key per call, a default when the key is missing.
#pragma once

#include <string>

bool ReadProfileString(const char* pPath, const char* pSection, const char* pKey, std::string& value);
// The key's leading decimal number, or nDefault when the key is missing or holds no number.
int ReadProfileInt(const char* pPath, const char* pSection, const char* pKey, int nDefault);
