/*
 * Reads pictures and project files by turning a path into the names below the root, letting the
 * platform layer walk those names from a held folder, and translating its answer into a status.
 * ReadProjectPicture and ReadProjectFileByRule both end in ReadProjectPictureBelow, where the
 * bytes of a digest-named file are also compared with its name. When the walk refuses a place,
 * ProblemOf words the reason while the details are still at hand, and the refusal functions later
 * join it to the message for the user. Nothing is kept between calls.
 */
#include "model/storage/project_picture_read.h"

#include <unistd.h>

#include <system_error>
#include <utility>

#include "model/storage/sha256_hex.h"
#include "platform/owners_file_read.h"

namespace fs = std::filesystem;

namespace {

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char LowerHex(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

// A SHA-256 digest is 32 bytes, written as two digits each.
constexpr std::size_t kDigestDigits = 64;

// Maps the platform's status to this module's. The fallthrough value is kUntrusted, so a status
// without a case of its own is refused rather than taken.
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

// Iterating an absolute path yields "/" first and an empty part after a trailing slash; both are
// dropped, so /a/b/ gives a and b. A ".." would be kept as a name, which is why the callers
// normalise the path first.
std::vector<std::string> NamesOf(const fs::path& relative) {
    std::vector<std::string> names;
    for (const fs::path& part : relative)
        if (!part.empty() && part != "/") names.push_back(part.string());
    return names;
}

// The accounts a file may belong to (this user and the project's owner, each once); a folder may
// also be root's.
std::string TrustedAccounts(unsigned project_owner, bool folder) {
    std::vector<std::string> names;
    for (const unsigned account : {static_cast<unsigned>(::geteuid()), project_owner}) {
        const std::string name = hmi::platform::AccountName(account);
        // Account 0 is skipped for a folder because root is added below for every folder, and
        // would otherwise be named twice. The comparison with the last name drops the owner when
        // it is the current user.
        if ((account != 0 || !folder) && (names.empty() || names.back() != name)) names.push_back(name);
    }
    if (folder) names.push_back("root");
    // There is at least one name here: a file has the current user's, a folder has root.
    std::string text = names.front();
    // The last name is joined with "or", those before it with a list comma: three names read as
    // a、b 或 root, two as a 或 b.
    for (std::size_t at = 1; at < names.size(); ++at) text += (at + 1 == names.size() ? " 或 " : "、") + names[at];
    return text;
}

// The place a walk from `start_path` through `steps` refused, and what its owner can do about it.
std::string ProblemOf(const hmi::platform::OwnersFileRead& file, const fs::path& start_path,
                      const std::vector<std::string>& steps, unsigned project_owner) {
    using hmi::platform::UntrustedBecause;
    fs::path place = start_path;
    // refused_at is the number of steps down to the refused place. From / through a, b, c, 0 is /
    // itself, 2 is /a/b, and 3, the number of steps, is the file. ProblemOf therefore takes a
    // smaller value to mean a folder when it lists the accounts allowed.
    for (std::size_t at = 0; at < file.refused_at && at < steps.size(); ++at) place /= steps[at];
    const std::string where = place.empty() ? std::string("所在目录") : place.string();
    switch (file.because) {
    case UntrustedBecause::kOwner:
        return where + " 属于用户 " + hmi::platform::AccountName(file.refused_owner) + "，只能属于 " +
               TrustedAccounts(project_owner, file.refused_at < steps.size()) + "：请由工程所有者将其放回自己的目录";
    case UntrustedBecause::kOthersWrite: return where + " 任何用户都可写：请其所有者执行 chmod o-w";
    case UntrustedBecause::kGroupWrites:
        return where + " 可被组 " + hmi::platform::GroupName(file.refused_group) +
               " 中的其他用户写入（或访问控制列表允许他人写入）：请其所有者执行 chmod g-w，团队目录请设为 chmod "
               "3775（粘滞位）";
    case UntrustedBecause::kNotPlain: break;
    }
    return {};  // a link or no plain file: the refusal's own words say so
}

}  // namespace

// Normalising is done on the text alone, without following links: /a/./b/../c gives a and c. When
// the current folder cannot be read, the names of the path as given are used.
std::vector<std::string> StepsFromRoot(const fs::path& project_file) {
    std::error_code error;
    const fs::path absolute = fs::absolute(project_file, error);
    return NamesOf((error ? project_file : absolute).lexically_normal());
}

bool IsContentAddressedName(const std::string& name) {
    // The length must exceed 64, or there would be no character at index 64 to look at.
    if (name.size() <= kDigestDigits || name[kDigestDigits] != '.') return false;
    for (std::size_t at = 0; at < kDigestDigits; ++at)
        if (!IsHex(name[at])) return false;
    // The digits may be in either case, but the extension has to match in lower case.
    const std::string extension = name.substr(kDigestDigits);
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp" ||
           extension == ".svg";
}

// When Sha256Hex fails it returns an empty string, which cannot equal the 64 digits of a stored
// name, so a failed digest counts as a mismatch.
bool MatchesContentAddress(const std::string& name, const std::vector<char>& bytes) {
    return !IsContentAddressedName(name) || Sha256Hex(bytes) == ContentAddressOf(name);
}

// Lowered because Sha256Hex writes lower case and the two are compared as plain strings.
std::string ContentAddressOf(const std::string& name) {
    if (!IsContentAddressedName(name)) return {};
    std::string digest = name.substr(0, kDigestDigits);
    for (char& c : digest) c = LowerHex(c);
    return digest;
}

// steps must hold at least one name, since the last one is taken as the file's name after a read;
// both callers here return early when it is empty.
ProjectPictureRead ReadProjectPictureBelow(const hmi::platform::HeldFolder& start, const fs::path& start_path,
                                           unsigned project_owner, const std::vector<std::string>& steps,
                                           std::uintmax_t max_bytes) {
    hmi::platform::OwnersFileRead file = hmi::platform::ReadFileOfOwners(start, steps, project_owner, max_bytes);
    // The bytes are moved out of file, whose refusal fields stay intact for ProblemOf below.
    ProjectPictureRead read{StatusOf(file.status), file.size, std::move(file.bytes), file.mode, {}};
    if (read.status == ProjectPictureStatus::kUntrusted)
        read.problem = ProblemOf(file, start_path, steps, project_owner);
    if (read.status == ProjectPictureStatus::kRead &&
        !MatchesContentAddress(steps.back(), std::vector<char>(read.bytes.begin(), read.bytes.end()))) {
        read.status = ProjectPictureStatus::kNotItsDigest;
        // The bytes go, so a caller that overlooks the status gets no mismatched content; size and
        // mode still describe the file.
        read.bytes.clear();
    }
    return read;
}

// Every picture is read from the root, so that a folder above the project's that another account
// may change refuses it as it refuses the project file.
ProjectPictureRead ReadProjectPicture(const fs::path& project_file, const fs::path& picture, std::uintmax_t max_bytes) {
    std::error_code error;
    const fs::path absolute = fs::absolute(picture, error);
    // An empty result carries the default status kUntrusted, so a path that cannot be made
    // absolute, or that normalises to the root itself, is refused without a problem text.
    if (error) return {};
    const std::vector<std::string> steps = NamesOf(absolute.lexically_normal());
    if (steps.empty()) return {};
    // The opened root is a temporary that lives until the whole call has returned, so it stays
    // held during the walk.
    return ReadProjectPictureBelow(hmi::platform::HeldFolder::Open("/"), "/", hmi::platform::OwnerOfFile(project_file),
                                   steps, max_bytes);
}

ProjectPictureRead ReadProjectFileByRule(const fs::path& project_file, unsigned project_owner,
                                         std::uintmax_t max_bytes) {
    // A link the user named (a desktop shortcut to the project) leads to the file that is read: the
    // rule holds over the file's own way, and over the way to the link, which whoever may change
    // its folder could turn to another file.
    std::error_code error;
    const fs::path file = fs::weakly_canonical(project_file, error);
    const std::vector<std::string> steps = StepsFromRoot(error ? project_file : file);
    if (steps.empty()) return {};
    const hmi::platform::HeldFolder root = hmi::platform::HeldFolder::Open("/");
    // Links in the folders are resolved but the last name is kept, so link differs from file when
    // the last name is itself a link. With /home/u/p.json leading to /data/p.json, file is
    // /data/p.json and link stays /home/u/p.json.
    const fs::path link = fs::weakly_canonical(project_file.parent_path(), error) / project_file.filename();
    if (!error && link != file) {
        const std::vector<std::string> to_link = StepsFromRoot(link);
        // The walk matters here, not the content, hence the limit of 0 bytes. A refusal at the
        // last step concerns the link itself and is passed over; one at a folder before it ends
        // the read with that folder named. The other outcomes go on to the file itself.
        hmi::platform::OwnersFileRead way = hmi::platform::ReadFileOfOwners(root, to_link, project_owner, 0);
        if (way.status == hmi::platform::OwnersFileStatus::kUntrusted && way.refused_at < to_link.size())
            return {ProjectPictureStatus::kUntrusted, 0, {}, 0, ProblemOf(way, "/", to_link, project_owner)};
    }
    return ReadProjectPictureBelow(root, "/", project_owner, steps, max_bytes);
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
    // Shared by kNotRead, by kRead and by a value outside the enum.
    return "工程图片读取失败或读取期间已改变：" + reference;
}

std::string ProjectPictureRefusal(const ProjectPictureRead& read, const std::string& reference) {
    const std::string refusal = ProjectPictureRefusal(read.status, reference);
    return read.problem.empty() ? refusal : refusal + "（" + read.problem + "）";
}

std::string ProjectFileRefusal(const ProjectPictureRead& read, const fs::path& project_file) {
    const std::string name = project_file.string();
    switch (read.status) {
    case ProjectPictureStatus::kAbsent: return "工程文件不存在或不可读：" + name;
    case ProjectPictureStatus::kUntrusted:
        return "工程文件须为当前用户或工程所有者的普通文件，不经链接，且它和所在各级目录仅其或 root 可改：" + name +
               (read.problem.empty() ? std::string() : "（" + read.problem + "）");
    case ProjectPictureStatus::kTooLarge: return "工程文件超过大小上限：" + name;
    // A digest mismatch has no wording of its own for a project file and gets the general message
    // below.
    case ProjectPictureStatus::kNotItsDigest:
    case ProjectPictureStatus::kNotRead:
    case ProjectPictureStatus::kRead: break;
    }
    return "工程文件读取失败或读取期间已改变：" + name;
}
