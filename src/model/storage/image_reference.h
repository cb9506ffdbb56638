#pragma once

#include <filesystem>
#include <string>

// The file a picture reference of the project names. References may have been written on
// Windows: backslashes are separators, and a drive with its root ("D:\...") or a network share
// ("\\server\...") names nothing on this machine, which the error says. Every other reference,
// "a:b.png" included, is joined to the project's folder; one that starts with a separator is
// taken from the root.
struct ImageReferenceTarget {
    std::filesystem::path path;
    std::string error;  // non-empty when the reference names no file here
};

ImageReferenceTarget ResolveImageReference(const std::filesystem::path& project_folder, const std::string& reference);

// Whether a lexical normalisation would leave the path text as it is (no backslash, no empty,
// "." or ".." step): the paths drawn every frame are, and normalising costs more than a lookup.
bool IsLexicallyNormal(const std::string& text);
