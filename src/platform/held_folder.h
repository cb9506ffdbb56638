#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Working in a folder that another user may write. The folder is held open, so every name is
// resolved in this very folder whatever is renamed or linked into its place meanwhile; nothing
// below it is reached through a link; nothing is created over an existing name; and nothing is
// renamed or removed unless it is still what this process made.
namespace hmi::platform {

// What a name leads to: the same file keeps it whatever its names, another file never has it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

// What a name in a held folder leads to, a link not followed.
enum class EntryKind { kMissing, kFile, kFolder, kLink, kOther };

struct EntryStatus {
    EntryKind kind = EntryKind::kMissing;
    // errno of a look that failed (kMissing): ENOENT when nothing has the name; 0 when looked at.
    int error = 0;
    // Owned by this process's user.
    bool ours = false;
    std::uintmax_t size = 0;
    // When its content last changed, in nanoseconds since the epoch.
    std::int64_t modified_ns = 0;
    FileIdentity identity;
};

class HeldFolder {
public:
    HeldFolder() = default;
    ~HeldFolder();
    HeldFolder(HeldFolder&& other) noexcept;
    HeldFolder& operator=(HeldFolder&& other) noexcept;
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;

    // Holds the folder a user chose, as its path leads now; from here on it stays this folder.
    static HeldFolder Open(const std::filesystem::path& folder);
    // Holds a folder the user chose for files this process writes (a report, an export) only when
    // no other user can change where its path leads: every folder on the way, itself included,
    // lies in a folder that only its owner, this user or the system can change, or in a sticky
    // folder while this user or the system owns it. Refused with EPERM otherwise: another user
    // could otherwise move it and put a link to any folder in its place between two writes.
    static HeldFolder OpenChosen(const std::filesystem::path& folder);
    // The same for a folder of the program's own data: a folder of this user on the way that its
    // group or others may write (left so by umask 002) is closed to them first, not refused.
    static HeldFolder OpenOwnWay(const std::filesystem::path& folder);
    // Holds the existing folder `name` below this one, never through a link.
    HeldFolder OpenFolder(const std::string& name) const;
    // Holds the folder `name` below this one leads to, following a link there: for a link the user
    // put in a folder only the user can change.
    HeldFolder OpenFolderThroughLink(const std::string& name) const;
    // Creates the folder `name` below this one (never an existing one) and holds it; refused
    // when what the name leads to once made is not a new, empty folder of this process's user with
    // no bits beyond `mode` but those the kernel hands down (a group folder's setgid). A folder
    // refused that this call made is removed again.
    HeldFolder CreateFolder(const std::string& name, unsigned mode) const;

    // Holds the existing folder `name` below this one only when this user owns it; a folder of ours
    // that its group or others may write (made under a looser umask) is closed to them first.
    // Nothing inside can then be changed by another user, whoever can write this one (what they
    // put there before stays theirs: check an entry's owner before using it). Refused with ENOENT
    // when nothing has the name, ELOOP for a link, ENOTDIR for anything but a folder, EPERM for
    // another user's folder, ENOTSUP for a folder of ours open to its group whose setgid bit
    // closing it would clear (this user is not in its group): its mode is then left as it was.
    HeldFolder OpenExistingOwnFolder(const std::string& name) const;
    // The same, or made new, writable by this user alone, when nothing has the name.
    HeldFolder OpenOwnFolder(const std::string& name, unsigned mode) const;

    // Takes the group's and others' write bits from every file and folder of this user below this
    // one, never following a link: what a closed folder holds is closed with it. A folder whose
    // setgid bit the change would clear is left as it is, as OpenExistingOwnFolder leaves it.
    bool CloseOwnEntriesToOthers() const;

    // Holds the folder `name` below this one, making it first when missing; never through a link.
    HeldFolder OpenOrCreateFolder(const std::string& name, unsigned mode) const;

    // Whether only this process's user may change what is in this folder (it owns it, and neither
    // its group nor others may write it): a link found here was then put by the user.
    bool OnlyOwnerWrites() const;

    bool IsOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    // errno of the failed open or creation, 0 when held.
    int error() const { return error_; }
    const FileIdentity& identity() const { return identity_; }
    // The folder's group: of the folder held, or of the one refused for its setgid bit (ENOTSUP).
    unsigned group() const { return group_; }
    // A path that reaches `name` in this very folder (the folder itself when empty), for code
    // that can only open by path.
    std::filesystem::path PathOf(const std::string& name = {}) const;

    // The names in this folder ("." and ".." aside); false when it cannot be listed.
    bool ListNames(std::vector<std::string>& names) const;
    // Clears every permission bit of this folder that `allowed` lacks; never adds one. It keeps the
    // folder's setgid bit where the folder is not open to all: where the change would clear it,
    // narrowing only what others may read leaves the folder as it is, and closing it to its group's
    // writes is refused (ENOTSUP). A folder anyone may write is closed and loses the bit, as in
    // SetTreeModes.
    bool RestrictPermissions(unsigned allowed) const;

    // Whether PathOf() reaches this very folder: false on a system without /proc, where code
    // that can only open by path must refuse.
    bool PathReachesIt() const;

    // What `name` is in this folder, without following a link.
    EntryStatus StatusOf(const std::string& name) const;
    // What `name` leads to, without following a link; nothing when it is not there.
    std::optional<FileIdentity> IdentityOf(const std::string& name) const;
    // Removes the folder `name` when it is empty.
    bool RemoveEmptyFolder(const std::string& name) const;
    // Removes the file `name` only while it is still the file with `identity`.
    bool RemoveFileIf(const std::string& name, const FileIdentity& identity) const;
    // Empties `held`, a folder this process made below this one, and removes it wherever it now
    // lies in this folder (someone may have renamed it); `name` is where it was made.
    bool RemoveTree(const HeldFolder& held, const std::string& name) const;
    // Gives `name`, while it is still `identity`, the name `new_name` in `to` when nothing has that
    // name; then forces the folder entries to disk. False (errno set) when not moved, or when what
    // arrived is not `identity` (ESTALE).
    bool MoveWithoutReplacing(const std::string& name, const FileIdentity& identity, const HeldFolder& to,
                              const std::string& new_name) const;
    // The same over an existing `new_name`, replacing it whole.
    bool MoveReplacing(const std::string& name, const FileIdentity& identity, const HeldFolder& to,
                       const std::string& new_name) const;
    // Gives this folder and every folder below `folder_mode`, every regular file `file_mode`;
    // links are never followed, and a file with a second name is left as it is. A folder left
    // without any access is opened first. A folder keeps the setgid bit a group folder handed down:
    // where the change would clear it (this user is not in the folder's group), a folder open to its
    // owner and to no more writes than `folder_mode` is left as it is; one others may write beyond
    // that is still closed and its bit goes.
    bool SetTreeModes(unsigned folder_mode, unsigned file_mode) const;
    // Forces the folder's entries to disk.
    bool Sync() const;

private:
    friend class FoldersMadeOnTheWay;
    explicit HeldFolder(int descriptor);
    // OpenOwnFolder, telling in `made` whether this call made the folder.
    HeldFolder OpenOwnFolder(const std::string& name, unsigned mode, bool& made) const;
    // Walks from the root to `folder` without following a link; with `close_own`, a folder of this
    // user that others could otherwise move things in is closed to them before it is trusted.
    static HeldFolder WalkChosen(const std::filesystem::path& folder, bool close_own);
    int descriptor_ = -1;
    int error_ = 0;
    unsigned group_ = 0;
    FileIdentity identity_;
};

// The folders a step makes, when missing, on its way to what it writes: those it made are removed
// again, newest first and only while empty and still the folder made, unless kept. A refusal
// then leaves nothing new behind.
class FoldersMadeOnTheWay {
public:
    FoldersMadeOnTheWay() = default;
    ~FoldersMadeOnTheWay();
    FoldersMadeOnTheWay(const FoldersMadeOnTheWay&) = delete;
    FoldersMadeOnTheWay& operator=(const FoldersMadeOnTheWay&) = delete;

    // `parent`.OpenOwnFolder(`name`, `mode`), noting the folder when this call made it.
    HeldFolder OpenOwnFolder(const HeldFolder& parent, const std::string& name, unsigned mode);
    // The step succeeded: every folder made stays.
    void Keep();

private:
    struct Made {
        int parent;  // a descriptor of its own
        std::string name;
        FileIdentity identity;
    };
    std::vector<Made> made_;
};

// A folder this process created new below a held folder, held open. Removed with everything in it
// when it goes, wherever someone renamed it within that folder and whatever modes were left
// inside, unless it was kept; the parent must outlive it.
class MadeFolder {
public:
    MadeFolder() = default;
    ~MadeFolder();
    MadeFolder(const MadeFolder&) = delete;
    MadeFolder& operator=(const MadeFolder&) = delete;

    bool Create(const HeldFolder& parent, const std::string& name, unsigned mode);
    const HeldFolder& folder() const { return folder_; }
    const std::string& name() const { return name_; }
    int error() const { return folder_.error(); }
    // After it was moved into place: it stays.
    void Keep() { parent_ = nullptr; }

private:
    const HeldFolder* parent_ = nullptr;
    HeldFolder folder_;
    std::string name_;
};

// A file this process created new below a held folder (never over an existing name, never through
// a link), open for reading and writing. Removed when it goes, while its name still leads to it,
// unless it was kept; the folder must outlive it.
class MadeFile {
public:
    MadeFile() = default;
    ~MadeFile();
    MadeFile(const MadeFile&) = delete;
    MadeFile& operator=(const MadeFile&) = delete;

    bool Create(const HeldFolder& folder, const std::string& name, unsigned mode = 0600);
    // Whether only this process's user may change what is in this folder (it owns it, and neither
    // its group nor others may write it): a link found here was then put by the user.
    bool OnlyOwnerWrites() const;

    bool IsOpen() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    int error() const { return error_; }
    const std::string& name() const { return name_; }
    const FileIdentity& identity() const { return identity_; }
    // A path that reaches exactly this file, for code that can only open by path.
    std::filesystem::path ReadPath() const;
    // Gives the file exactly these permission bits, whatever the umask made of them.
    bool SetMode(unsigned mode);
    // Writes every byte.
    bool Write(const void* data, std::size_t size);
    // Writes a copy of the regular file `name` of `folder`, opened without following a link and
    // checked on its descriptor; refused (EFBIG) when it holds more than `max_bytes`.
    bool CopyFrom(const HeldFolder& folder, const std::string& name,
                  std::uintmax_t max_bytes = static_cast<std::uintmax_t>(-1));
    // Writes a copy of the regular file open as `source`, from its start. The copy keeps no
    // permission bit that the source lacks.
    bool CopyFromOpen(int source, std::uintmax_t max_bytes = static_cast<std::uintmax_t>(-1));
    // Bytes written by the last copy.
    std::uintmax_t copied() const { return copied_; }
    bool Sync();
    // False when the system reported a late write error while closing.
    bool Close();
    // After it was moved into place: it stays.
    void Keep() { folder_ = -1; }

private:
    int folder_ = -1;
    int descriptor_ = -1;
    int error_ = 0;
    std::uintmax_t copied_ = 0;
    std::string name_;
    FileIdentity identity_;
};

// A file a user chose, opened once for reading (as its path leads now), so that every step reads
// this very file whatever is renamed into its place.
class ChosenFile {
public:
    ChosenFile() = default;
    explicit ChosenFile(const std::filesystem::path& file);
    ~ChosenFile();
    ChosenFile(const ChosenFile&) = delete;
    ChosenFile& operator=(const ChosenFile&) = delete;

    // Open, and a regular file.
    bool IsRegularFile() const { return regular_; }
    int descriptor() const { return descriptor_; }
    std::uintmax_t size() const { return size_; }
    std::filesystem::path ReadPath() const;
    // Whether its size or content time moved since it was opened (a write that did not set the
    // content time back).
    bool ChangedSinceOpened() const;

private:
    int descriptor_ = -1;
    bool regular_ = false;
    std::uintmax_t size_ = 0;
    std::int64_t modified_ns_ = 0;
};

// The identity of an open file.
std::optional<FileIdentity> IdentityOfOpen(int descriptor);

// A path that reaches exactly the open file or folder, whatever is renamed into its place.
std::filesystem::path PathOfOpen(int descriptor);

}  // namespace hmi::platform
