#include "model/storage/project_picture_read.h"

#include <utility>

#include "model/storage/sha256_hex.h"
#include "platform/owners_file_read.h"

namespace fs = std::filesystem;

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char LowerHex(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::size_t kDigestDigits = 64;

ProjectPictureStatus StatusOf(hmi::platform::OwnersFileStatus status) {
    using hmi::platform::OwnersFileStatus;
    switch (status) {
    case OwnersFileStatus::kRead: return ProjectPictureStatus::kRead;
    case OwnersFileStatus::kAbsent: return ProjectPictureStatus::kAbsent;
    case OwnersFileStatus::kTooLarge: return ProjectPictureStatus::kTooLarge;
    case OwnersFileStatus::kNotRead: return ProjectPictureStatus::kNotRead;
    case OwnersFileStatus::kUntrusted: break;
    }
    return ProjectPictureStatus::kUntrusted;
}

std::vector<std::string> NamesOf(const fs::path& relative) {
    std::vector<std::string> names;
    for (const fs::path& part : relative)
        if (!part.empty() && part != "/") names.push_back(part.string());
    return names;
}

}  // namespace

bool IsContentAddressedName(const std::string& name) {
    if (name.size() <= kDigestDigits || name[kDigestDigits] != '.') return false;
    for (std::size_t at = 0; at < kDigestDigits; ++at)
        if (!IsHex(name[at])) return false;
    const std::string extension = name.substr(kDigestDigits);
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp" ||
           extension == ".svg";
}

bool MatchesContentAddress(const std::string& name, const std::vector<char>& bytes) {
    return !IsContentAddressedName(name) || Sha256Hex(bytes) == ContentAddressOf(name);
}

std::string ContentAddressOf(const std::string& name) {
    if (!IsContentAddressedName(name)) return {};
    std::string digest = name.substr(0, kDigestDigits);
    for (char& c : digest) c = LowerHex(c);
    return digest;
}

ProjectPictureRead ReadProjectPictureBelow(const hmi::platform::HeldFolder& project_folder, unsigned project_owner,
                                           const std::vector<std::string>& steps, std::uintmax_t max_bytes) {
    hmi::platform::OwnersFileRead file =
        hmi::platform::ReadFileOfOwners(project_folder, steps, project_owner, max_bytes);
    ProjectPictureRead read{StatusOf(file.status), file.size, std::move(file.bytes)};
    if (read.status == ProjectPictureStatus::kRead &&
        !MatchesContentAddress(steps.back(), std::vector<char>(read.bytes.begin(), read.bytes.end()))) {
        read.status = ProjectPictureStatus::kNotItsDigest;
        read.bytes.clear();
    }
    return read;
}

ProjectPictureRead ReadProjectPicture(const fs::path& project_file, const fs::path& picture, std::uintmax_t max_bytes) {
    const fs::path folder =
        project_file.parent_path().empty() ? fs::path(".") : project_file.parent_path().lexically_normal();
    const fs::path below = picture.lexically_normal().lexically_relative(folder);
    const bool inside = !project_file.empty() && !below.empty() && *below.begin() != ".." && *below.begin() != ".";
    const hmi::platform::HeldFolder start = hmi::platform::HeldFolder::Open(inside                  ? folder
                                                                            : picture.is_absolute() ? fs::path("/")
                                                                                                    : fs::path("."));
    const std::vector<std::string> steps = NamesOf(inside ? below : picture.lexically_normal());
    if (steps.empty()) return {};
    return ReadProjectPictureBelow(start, hmi::platform::OwnerOfFile(project_file), steps, max_bytes);
}

std::string ProjectPictureRefusal(ProjectPictureStatus status, const std::string& reference) {
    switch (status) {
    case ProjectPictureStatus::kAbsent: return "工程图片资源不存在或不可读：" + reference;
    case ProjectPictureStatus::kUntrusted:
        return "工程图片须为当前用户或工程所有者的普通文件，不经链接，所在目录仅其可改：" + reference;
    case ProjectPictureStatus::kTooLarge: return "工程图片超过大小上限：" + reference;
    case ProjectPictureStatus::kNotItsDigest: return "工程图片内容与其文件名中的校验值不符：" + reference;
    case ProjectPictureStatus::kNotRead:
    case ProjectPictureStatus::kRead: break;
    }
    return "工程图片读取失败或读取期间已改变：" + reference;
}
