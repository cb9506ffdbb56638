/*
 * Reads and replaces the user's own settings files, putting each refusal into words. Both
 * directions hold the parent folder first and then work through that handle, so the folder checked
 * is the folder used. Reading also checks the opened file before taking its bytes; writing checks
 * only the folder, since the old entry is replaced.
 */
#include "platform/own_settings_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.h"
#include "platform/file_commit.h"
#include "platform/own_data_folder.h"
#include "platform/own_file.h"
#include "platform/owners_file_read.h"

namespace hmi::platform {
namespace {

// What another user may write is not the user's own, whoever owns the file.
constexpr const char* kOpenToOthers = "可被其他用户写入";

// Passing this user as the second owner too adds no further account. Without an access list, a
// 0664 file passes only if its group holds nobody but this user and root.
bool OthersMayWrite(const OwnFile& file) { return !OnlyOwnersMayWrite(file.descriptor(), ::geteuid()); }

HeldFolder HoldFolderOf(const std::filesystem::path& file) {
    // A bare "a.json" has an empty parent, so the current folder is opened instead.
    const std::filesystem::path parent = file.parent_path();
    return HeldFolder::Open(parent.empty() ? std::filesystem::path(".") : parent);
}

}  // namespace

std::string SettingsFolderProblem(const HeldFolder& folder) {
    struct stat info {};
    if (::fstat(folder.descriptor(), &info) != 0) return ErrorText(errno);
    if (info.st_uid != ::geteuid()) return "所在文件夹不属于当前用户";
    // Stricter than the check on files: the group's write bit refuses the folder even when the
    // group holds only this user.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "所在文件夹可被其他用户写入";
    return {};
}

std::string SettingsEntryProblem(const HeldFolder& folder, const std::string& name) {
    const EntryStatus status = folder.StatusOf(name);
    switch (status.kind) {
    case EntryKind::kMissing: return status.error == ENOENT ? std::string() : ErrorText(status.error);
    case EntryKind::kLink: return "是链接";
    case EntryKind::kFile: {
        if (!status.ours) return "不是当前用户的文件";
        const OwnFile file(folder, name);
        // A file that cannot be opened yields no text here, as its writers were not checked;
        // ReadOwnSettingsFile then falls back to the open's error.
        return file.IsOpen() && OthersMayWrite(file) ? kOpenToOthers : std::string();
    }
    default: return "不是普通文件";
    }
}

OwnSettingsRead ReadOwnSettingsFile(const std::filesystem::path& file, std::uintmax_t max_bytes,
                                    std::vector<char>& bytes, std::string& refusal) {
    bytes.clear();
    refusal.clear();
    const HeldFolder folder = HoldFolderOf(file);
    if (!folder.IsOpen()) {
        // A folder that is not there holds no settings, so this is reported like a missing file,
        // without a refusal.
        if (folder.error() == ENOENT) return OwnSettingsRead::kMissing;
        refusal = "所在文件夹无法打开：" + ErrorText(folder.error());
        return OwnSettingsRead::kRefused;
    }
    const std::string name = file.filename().string();
    const OwnFile own(folder, name);
    if (!own.IsOpen()) {
        if (own.error() == ENOENT) return OwnSettingsRead::kMissing;
        refusal = SettingsEntryProblem(folder, name);
        if (refusal.empty()) refusal = ErrorText(own.error());
        return OwnSettingsRead::kRefused;
    }
    // Checked once the file is held: what stands in a folder only this user can change stays his.
    refusal = OthersMayWrite(own) ? kOpenToOthers : SettingsFolderProblem(folder);
    if (!refusal.empty()) return OwnSettingsRead::kRefused;
    if (!own.ReadAll(bytes, max_bytes)) {
        refusal = own.size() > max_bytes ? "过大" : "无法读取：" + ErrorText(errno);
        // A failed read can leave the part read so far in bytes; clearing it keeps a cut file from
        // being taken for a whole one.
        bytes.clear();
        return OwnSettingsRead::kRefused;
    }
    return OwnSettingsRead::kRead;
}

bool WriteOwnSettingsFile(const std::filesystem::path& file, std::string_view bytes, std::string& refusal) {
    refusal.clear();
    const HeldFolder folder = HoldFolderOf(file);
    if (!folder.IsOpen()) {
        refusal = "所在文件夹无法打开：" + ErrorText(folder.error());
        return false;
    }
    // Must come before the write: in a folder others can change, the new file could be swapped for
    // another afterwards.
    refusal = SettingsFolderProblem(folder);
    if (!refusal.empty()) return false;
    return WriteFileReplacing(folder, file.filename().string(), bytes, refusal, kPrivateFileMode);
}

}  // namespace hmi::platform
