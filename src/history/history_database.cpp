#include "history/history_database.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "history/sql_statement.h"
#include "platform/held_folder.h"
#include "platform/network_file_system.h"
#include "platform/own_file.h"
#include "platform/own_folder_problem.h"

namespace hmi {

namespace {

constexpr const char* kFileRefused = "历史数据库文件是链接或不是常规文件，未打开";
constexpr const char* kFileOfAnother = "历史数据库文件不是当前用户的文件，未打开";
constexpr const char* kNoOpenPaths = "系统未提供/proc，历史数据库无法经已核对的目录打开，未打开";
constexpr const char* kHeldVfsName = "rididod-held";

// The system's file layer, except that a name is used exactly as given: SQLite would otherwise
// resolve the links of a path itself and reopen the folder by its text, which another user may
// have changed meanwhile. The database is named through its held folder's descriptor.
int NameAsGiven(sqlite3_vfs*, const char* name, int size, char* out) {
    const std::size_t length = std::strlen(name);
    if (name[0] != '/' || length + 1 > static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, length + 1);
    return SQLITE_OK;
}

const char* HeldFolderVfs() {
    static sqlite3_vfs held = [] {
        sqlite3_vfs copy = *sqlite3_vfs_find(nullptr);
        copy.zName = kHeldVfsName;
        copy.xFullPathname = NameAsGiven;
        return copy;
    }();
    static const int registered = sqlite3_vfs_register(&held, 0);
    return registered == SQLITE_OK ? kHeldVfsName : nullptr;
}

// Why the database's folder could not be held, from the hold's errno.
std::string FolderRefusal(int error) { return "历史数据库目录" + platform::OwnFolderProblem(error) + "，未打开"; }
std::string FolderRefusal(const platform::HeldFolder& refused) {
    return "历史数据库目录" + platform::OwnFolderProblem(refused) + "，未打开";
}

// A linked folder that others may change: one of this user's own is refused for that, not as
// another user's.
std::string LinkedFolderRefusal(const platform::HeldFolder& folder) {
    struct stat info {};
    if (::fstat(folder.descriptor(), &info) == 0 && info.st_uid == ::geteuid())
        return "历史数据库目录可被其他用户写入，未打开";
    return FolderRefusal(EPERM);
}

// Whether the project file the database tells about (its name without ".sqlite") is another
// user's: its history folders beside it are then its owner's to make, never this user's.
bool ProjectOfAnother(const platform::HeldFolder& project, const std::string& database_name) {
    const std::string suffix = ".sqlite";
    if (database_name.size() <= suffix.size()) return false;
    const platform::EntryStatus file = project.StatusOf(database_name.substr(0, database_name.size() - suffix.size()));
    return file.kind == platform::EntryKind::kFile && !file.ours;
}

std::string HistoryOfAnother(const std::string& folder_name) {
    return "工程文件属于其他用户，" + folder_name + " 只由其所有者在工程旁建立，本次未记录；请另存为自己的工程再运行";
}

// The bits a new database takes: those of the user's own project file, which it tells about, its
// owner always writing it, also beside a file it keeps read-only; the umask's when there is none.
std::optional<unsigned> ProjectPermissions(const platform::HeldFolder& project, const std::string& database_name) {
    const std::string suffix = ".sqlite";
    if (database_name.size() <= suffix.size()) return std::nullopt;
    const platform::OwnFile file(project, database_name.substr(0, database_name.size() - suffix.size()));
    if (!file.IsOpen()) return std::nullopt;
    return (file.permissions() & 0666u) | 0600u;
}

// The database file, made here when missing, without following a link: a regular file of this
// user in this folder, checked on its descriptor. Its identity, to check what SQLite opened;
// throws with the reason otherwise.
platform::FileIdentity CheckedDatabaseFile(const platform::HeldFolder& folder, const std::string& name,
                                           const std::optional<unsigned>& permissions) {
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int file = ::openat(folder.descriptor(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0644);
    const bool made = file >= 0;
    if (made && permissions && ::fchmod(file, static_cast<mode_t>(*permissions)) != 0) {
        ::close(file);
        throw HistoryRefusal(kFileRefused);
    }
    if (!made && errno == EEXIST) file = ::openat(folder.descriptor(), name.c_str(), O_RDWR | kFlags);
    // A database this user may only read is still read (SQLite opens it read-only then).
    if (file < 0 && (errno == EACCES || errno == EROFS))
        file = ::openat(folder.descriptor(), name.c_str(), O_RDONLY | kFlags);
    if (file < 0) throw HistoryRefusal(kFileRefused);
    struct stat info {};
    const bool read = ::fstat(file, &info) == 0;
    ::close(file);
    if (!read || !S_ISREG(info.st_mode)) throw HistoryRefusal(kFileRefused);
    if (info.st_uid != ::geteuid()) throw HistoryRefusal(kFileOfAnother);
    return platform::FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// SQLite opens the database's journals by name: what another user left under one of those names
// while the folder was open to them is refused, never written to or read.
void CheckJournals(const platform::HeldFolder& folder, const std::string& name) {
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const platform::EntryStatus journal = folder.StatusOf(name + suffix);
        if (journal.kind == platform::EntryKind::kMissing) continue;
        if (journal.kind != platform::EntryKind::kFile) throw HistoryRefusal(kFileRefused);
        if (!journal.ours) throw HistoryRefusal(kFileOfAnother);
    }
}

// A journal SQLite made while the database could only be read carries that file's mode: once the
// owner made the database writable again, the journal it left would keep every write refused.
// Our own journals beside a writable database are made writable to their owner with it.
void MendJournalModes(const platform::HeldFolder& folder, const std::string& name) {
    if (::faccessat(folder.descriptor(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) return;
    for (const char* suffix : {"-wal", "-shm"}) {
        const int journal =
            ::openat(folder.descriptor(), (name + suffix).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (journal < 0) continue;
        struct stat info {};
        if (::fstat(journal, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
            (info.st_mode & S_IWUSR) == 0)
            ::fchmod(journal, (info.st_mode & 07777) | S_IWUSR);
        ::close(journal);
    }
}

// The first of the database's files this user cannot write, named as the refusal says it.
std::string ReadOnlyFileOf(const platform::HeldFolder& folder, const std::filesystem::path& database) {
    const std::string name = database.filename().string();
    for (const std::string& file : {name, name + "-wal", name + "-shm"}) {
        if (::faccessat(folder.descriptor(), file.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (::faccessat(folder.descriptor(), file.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)
            return (database.parent_path() / file).string();
    }
    return database.string();
}

// The outermost folder on the way to `folder` that does not exist; empty when all do.
std::filesystem::path FirstMissingFolder(const std::filesystem::path& folder) {
    std::filesystem::path missing;
    std::error_code error;
    for (std::filesystem::path at = folder; at.has_relative_path() && !std::filesystem::exists(at, error);
         at = at.parent_path())
        missing = at;
    return missing;
}

// Removes `folder` and the folders above it up to `first_made`, each only while empty: those a
// refused open made on its way.
void RemoveEmptyFolders(const std::filesystem::path& folder, const std::filesystem::path& first_made) {
    if (first_made.empty()) return;
    std::error_code error;
    for (std::filesystem::path at = folder; std::filesystem::remove(at, error) && at != first_made;
         at = at.parent_path()) {
    }
}

// Opens the database below its held folder and checks that what SQLite opened is the checked file.
sqlite3* OpenChecked(const platform::HeldFolder& folder, const std::string& name, const platform::FileIdentity& checked,
                     const char* fallback_error) {
    sqlite3* connection = nullptr;
    const int opened = sqlite3_open_v2(folder.PathOf(name).c_str(), &connection,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, HeldFolderVfs());
    if (opened != SQLITE_OK) {
        const SqliteError error(opened, connection != nullptr ? sqlite3_errmsg(connection) : fallback_error);
        sqlite3_close(connection);
        throw error;
    }
    if (folder.IdentityOf(name) != checked) {
        sqlite3_close(connection);
        throw HistoryRefusal(kFileRefused);
    }
    return connection;
}

}  // namespace

void HistoryConnection::Open(const std::filesystem::path& database) {
    // A database only read when opened (a query may have opened it so) is opened afresh once its
    // owner made it writable again, so that appends no longer meet the read-only connection.
    if (connection_ != nullptr && open_path_ == database &&
        (!read_only_ ||
         ::faccessat(folder_.descriptor(), database.filename().c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0)) {
        return;
    }
    Close();
    if (platform::IsOnNetworkFileSystem(database.parent_path())) {
        throw HistoryRefusal(settings_.network_share_text);
    }
    // The project's folder may be one that another user can write: the history folder is made or
    // opened there without following a link (unless only this user could have put it), and the
    // database file itself is never a link.
    const std::filesystem::path project_folder = database.parent_path().parent_path();
    const std::filesystem::path first_made = FirstMissingFolder(project_folder);
    std::filesystem::create_directories(project_folder);
    const platform::HeldFolder project = platform::HeldFolder::Open(project_folder);
    if (!project.IsOpen()) {
        RemoveEmptyFolders(project_folder, first_made);
        throw HistoryRefusal(FolderRefusal(project));
    }
    const std::string folder_name = database.parent_path().filename().string();
    const std::string name = database.filename().string();
    platform::HeldFolder folder;
    sqlite3* connection = nullptr;
    try {
        // Gone before the handler runs: a refusal leaves no folder it made behind.
        platform::FoldersMadeOnTheWay made;
        // Held only when this user owns it (closed to group and others when it was open to them),
        // or made new: nobody else can then put a link or another file under the database's
        // names. A link there is followed only in a folder this user alone may change, where the
        // user put it.
        const bool of_another = ProjectOfAnother(project, name);
        folder =
            of_another ? project.OpenExistingOwnFolder(folder_name) : made.OpenOwnFolder(project, folder_name, 0755);
        if (!folder.IsOpen() && of_another && folder.error() == ENOENT)
            throw HistoryRefusal(HistoryOfAnother(folder_name));
        if (!folder.IsOpen() && folder.error() == ELOOP && project.OnlyOwnerWrites()) {
            folder = project.OpenFolderThroughLink(folder_name);
            if (folder.IsOpen() && !folder.OnlyOwnerWrites()) throw HistoryRefusal(LinkedFolderRefusal(folder));
        }
        if (!folder.IsOpen()) throw HistoryRefusal(FolderRefusal(folder));
        if (!folder.PathReachesIt()) throw HistoryRefusal(kNoOpenPaths);
        CheckJournals(folder, name);
        MendJournalModes(folder, name);
        const platform::FileIdentity checked = CheckedDatabaseFile(folder, name, ProjectPermissions(project, name));
        connection = OpenChecked(folder, name, checked, settings_.fallback_error);
        made.Keep();
    } catch (...) {
        RemoveEmptyFolders(project_folder, first_made);
        throw;
    }
    folder_ = std::move(folder);
    connection_ = connection;
    read_only_ = sqlite3_db_readonly(connection_, "main") == 1;
    sqlite3_busy_timeout(connection_, settings_.busy_timeout_ms);
    sqlite3_limit(connection_, SQLITE_LIMIT_LENGTH, 16384);
    // Every check that can refuse the file runs before anything is written to it: switching the
    // journal mode alone rewrites the file header.
    ExecSql(connection_, "PRAGMA trusted_schema=OFF;", settings_.fallback_error);
    if (settings_.require_page_size_4096 &&
        QueryInt64(connection_, "PRAGMA page_size", settings_.fallback_error) != 4096) {
        throw HistoryRefusal(settings_.page_size_text);
    }
    const std::int64_t version = QueryInt64(connection_, "PRAGMA user_version", settings_.fallback_error);
    if (version > 1) {
        throw HistoryRefusal(settings_.newer_version_text);
    }
    ExecSql(connection_, settings_.pragma_script, settings_.fallback_error);
    // Setting the version takes the write lock, so a database that has its schema is opened (and
    // read) while another program writes to it.
    if (version < 1) {
        ExecSql(connection_, settings_.schema_script, settings_.fallback_error);
    }
    open_path_ = database;
}

std::string HistoryConnection::ReadOnlyFile() const {
    return folder_.IsOpen() ? ReadOnlyFileOf(folder_, open_path_) : open_path_.string();
}

void HistoryConnection::Close() {
    if (connection_ != nullptr) {
        // A connection still in use goes on reaching its files through the folder's descriptor,
        // which must then never be closed and its number given to another file.
        if (sqlite3_close(connection_) != SQLITE_OK) new platform::HeldFolder(std::move(folder_));
        connection_ = nullptr;
    }
    open_path_.clear();
    folder_ = platform::HeldFolder();
}

}  // namespace hmi
