/*
 * Turns a picture reference into a path on this machine or an error, normalising the joined path
 * only when a text check finds something to change.
 */
#include "model/storage/image_reference.h"

#include <algorithm>

bool IsLexicallyNormal(const std::string& text) {
    if (text.find('\\') != std::string::npos || text.find("//") != std::string::npos) return false;
    // The added slashes let one search catch a step at either end: ".." becomes "/../", while
    // "a..b" still passes.
    const std::string wrapped = "/" + text + "/";
    return wrapped.find("/./") == std::string::npos && wrapped.find("/../") == std::string::npos;
}

ImageReferenceTarget ResolveImageReference(const std::filesystem::path& project_folder, const std::string& reference) {
    std::string text = reference;
    std::replace(text.begin(), text.end(), '\\', '/');
    const bool letter = text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
    const bool drive = letter && text[1] == ':' && text[2] == '/';
    // Backslashes are slashes by now, so "\\srv\x" is seen as "//srv/x"; "///x" is no share.
    const bool share = text.size() >= 3 && text[0] == '/' && text[1] == '/' && text[2] != '/';
    if (drive || share) return {{}, "图片路径指向Windows盘符或网络共享，本机找不到：" + reference};
    const std::filesystem::path path(text);
    const std::filesystem::path joined = path.is_absolute() || project_folder.empty() ? path : project_folder / path;
    if (IsLexicallyNormal(joined.string())) return {joined, {}};
    return {joined.lexically_normal(), {}};
}
