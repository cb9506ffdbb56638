#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

// The per-user folder that holds the single-instance lock files and hand-over sockets.
namespace hmi::platform {

struct RuntimeFolderResult {
    std::filesystem::path folder;
    std::string error;  // empty when the folder is usable

    bool ok() const { return error.empty(); }
};

// "$XDG_RUNTIME_DIR/rididod" when the variable names an absolute folder, else "/tmp/rididod-<uid>".
std::filesystem::path RuntimeFolderPath(const char* xdg_runtime_dir, uid_t uid);

// "/tmp/rididod-<uid>", the folder used when the preferred one cannot be.
std::filesystem::path FallbackRuntimeFolderPath(uid_t uid);

// Creates the folder with mode 0700 when it is missing (its parent must exist) and checks that it
// is a real folder, not a symbolic link, owned by this user. A folder of ours that others may
// reach is narrowed to 0700, so no other user can take or fake our locks and sockets.
RuntimeFolderResult EnsureRuntimeFolder(const std::filesystem::path& folder);

// EnsureRuntimeFolder of `preferred`, else of `fallback`: an unusable preferred folder must not
// leave every start without single-instance protection. The error names both when neither works.
RuntimeFolderResult EnsureRuntimeFolderOrFallback(const std::filesystem::path& preferred,
                                                  const std::filesystem::path& fallback);

// EnsureRuntimeFolderOrFallback of RuntimeFolderPath for this process's environment and user,
// falling back to FallbackRuntimeFolderPath.
RuntimeFolderResult EnsureUserRuntimeFolder();

}  // namespace hmi::platform
