/*
 * Puts finished content under a target name by renaming, so a reader never finds a half-written
 * target. WriteFileReplacing makes a temporary file in the held folder, fills and syncs it, then
 * moves it over the target; the path overload opens the folder first, and a further overload
 * supplies the default mode. The two Commit functions rename something that already exists. The
 * folder is synced after the rename, and a failure there still returns true with error filled.
 */
#include "platform/file_commit.h"

#include "platform/error_text.h"
#include "platform/held_folder.h"
#include "platform/owned_tree.h"
#include "platform/process_id.h"

#include <fcntl.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>

namespace hmi::platform {
namespace {

std::filesystem::path FolderOf(const std::filesystem::path& file) {
    // A bare name such as "a.db" has no parent path; its folder is the working directory.
    const std::filesystem::path folder = file.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

bool SyncPath(const std::filesystem::path& path, int open_flags, std::string& error) {
    const int descriptor = ::open(path.c_str(), open_flags | O_CLOEXEC);
    if (descriptor < 0) {
        error = ErrorText(errno);
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    // Kept because close may overwrite errno.
    const int sync_error = errno;
    ::close(descriptor);
    if (!synced) {
        error = ErrorText(sync_error);
    }
    return synced;
}

// Called once the new name is in place: the commit has happened whatever the folder sync says, so
// a failed sync is only reported in error, never as a failed commit.
bool SyncFolderAfterCommit(const std::filesystem::path& file, std::string& error) {
    std::string sync_error;
    if (!SyncPath(FolderOf(file), O_RDONLY | O_DIRECTORY, sync_error)) {
        error = "folder not forced to disk: " + sync_error;
    }
    return true;
}

// For target "a.db" in process 42 the first name is ".a.db.tmp-42-1"; process id and counter keep
// the names of concurrent writers apart.
std::string TemporaryNameBeside(const std::string& target) {
    static std::atomic<unsigned long long> counter{0};
    std::string name = ".";
    name += target + ".tmp-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(counter.fetch_add(1) + 1);
    return name;
}

}  // namespace

bool WriteFileReplacing(const std::filesystem::path& target, std::string_view bytes, std::string& error) {
    // The folder is held open and the temporary file is made new in it: another user who can write
    // the folder can neither turn the write elsewhere nor have a file of theirs removed.
    const HeldFolder folder = HeldFolder::Open(FolderOf(target));
    if (!folder.IsOpen()) {
        error = ErrorText(folder.error());
        return false;
    }
    return WriteFileReplacing(folder, target.filename().string(), bytes, error);
}

bool WriteFileReplacing(const HeldFolder& folder, const std::string& name, std::string_view bytes, std::string& error) {
    return WriteFileReplacing(folder, name, bytes, error, ProjectFileMode());
}

bool WriteFileReplacing(const HeldFolder& folder, const std::string& name, std::string_view bytes, std::string& error,
                        unsigned mode) {
    MadeFile file;
    if (!file.Create(folder, TemporaryNameBeside(name), 0600)) {
        error = ErrorText(file.error());
        return false;
    }
    // The mode is set explicitly because the umask would cut bits from a creation mode. Sync has
    // to succeed before the move, or a crash could leave the target name on incomplete data.
    if (!file.SetMode(mode) || !file.Write(bytes.data(), bytes.size()) || !file.Sync() || !file.Close()) {
        error = ErrorText(file.error());
        return false;
    }
    if (!folder.MoveReplacing(file.name(), file.identity(), folder, name)) {
        error = ErrorText(errno);
        return false;
    }
    // Called only after the move: an earlier return leaves the temporary file to be removed.
    file.Keep();
    if (!folder.Sync()) error = "folder not forced to disk: " + ErrorText(errno);
    return true;
}

bool CommitReplacing(const std::filesystem::path& source, const std::filesystem::path& target, std::string& error) {
    // O_NOFOLLOW makes a source that is a symbolic link fail here, before the target is touched.
    if (!SyncPath(source, O_RDONLY | O_NOFOLLOW, error)) {
        return false;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) {
        error = ErrorText(errno);
        return false;
    }
    return SyncFolderAfterCommit(target, error);
}

bool CommitWithoutReplacing(const std::filesystem::path& source, const std::filesystem::path& target,
                            std::string& error) {
    // The kernel checks for the name and renames in one step, so a target created meanwhile by
    // another process gives EEXIST instead of being overwritten.
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        error = ErrorText(errno);
        return false;
    }
    return SyncFolderAfterCommit(target, error);
}

}  // namespace hmi::platform
