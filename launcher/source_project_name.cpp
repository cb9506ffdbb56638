#include "launcher/source_project_name.h"

#include <optional>

#include "model/storage/project_picture_read.h"
#include "model/text/strict_utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMemberKey = "\"sourceProjectName\"";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The member's decoded string value; nothing when it is absent, not a string, holds an escape
// other than \" \\ \/ \n \r \t, is unterminated, or reaches 1024 bytes.
std::optional<std::string> MemberValue(const std::string& text) {
    const std::size_t key = text.find(kMemberKey);
    if (key == std::string::npos) return std::nullopt;
    const std::size_t colon = text.find(':', key + kMemberKey.size());
    if (colon == std::string::npos) return std::nullopt;
    std::size_t at = colon + 1;
    while (at < text.size() && IsBlank(text[at])) ++at;
    // Only a string value names the project: null or a number must not take the next member's text.
    if (at == text.size() || text[at] != '"') return std::nullopt;
    std::string value;
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '"') return value;
        if (c == '\\') {
            if (++at == text.size()) return std::nullopt;
            switch (text[at]) {
            case '"': c = '"'; break;
            case '\\': c = '\\'; break;
            case '/': c = '/'; break;
            case 'n': c = '\n'; break;
            case 'r': c = '\r'; break;
            case 't': c = '\t'; break;
            default: return std::nullopt;
            }
        }
        value.push_back(c);
        if (value.size() > kMaxDisplayNameBytes) return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::wstring Utf8ToWide(std::string_view bytes) {
    std::u32string code_points;
    if (!DecodeStrictUtf8(bytes, &code_points)) return {};
    return std::wstring(code_points.begin(), code_points.end());
}

std::string ReadSourceProjectName(const fs::path& source, unsigned project_owner) {
    const std::string fallback = source.filename().string();
    // Another account must not name what the operator's screen says is running.
    const ProjectPictureRead info =
        ReadProjectFileByRule(source.parent_path() / "PROJECT-INFO.json", project_owner, kMaxProjectInfoBytes);
    if (info.status != ProjectPictureStatus::kRead) return fallback;
    const std::optional<std::string> value = MemberValue(info.bytes);
    if (!value || Utf8ToWide(*value).empty()) return fallback;
    return *value;
}
