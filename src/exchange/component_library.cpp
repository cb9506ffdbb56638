/*
 * Keeps a per-user folder of reusable components, one subfolder to an entry, and lists, adds,
 * archives and inserts them. Which of two file names an entry holds decides whether it is active
 * or archived, so archiving is a rename inside the entry. The operations first open the library
 * through one helper that refuses links and other users' folders. Adding fills a staging folder
 * and renames it into place at the end; insertion checks the entry and hands its file to the
 * component file code. Storing and archiving set a flag in the shared library state that asks for
 * a new scan.
 */
#include "exchange/component_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "exchange/component_file.h"
#include "exchange/component_library_state.h"
#include "exchange/component_log.h"
#include "exchange/component_names.h"
#include "exchange/exchange_host.h"
#include "exchange/imported_pictures.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_io/project_document_writer.h"
#include "model/storage/path_utf8.h"
#include "platform/held_folder.h"
#include "platform/monotonic_clock.h"
#include "platform/own_folder_problem.h"
#include "platform/process_id.h"
#include "platform/user_data_folder.h"

namespace fs = std::filesystem;
using hmi::platform::EntryKind;
using hmi::platform::EntryStatus;
using hmi::platform::HeldFolder;
using hmi::platform::OwnFolderProblem;

namespace {

// Counts directory entries of any kind, archived components included. A scan cuts its list to this
// many; storing is refused once it is reached.
constexpr std::size_t kMaxLibraryEntries = 2000;
constexpr const char* kActiveFile = "component.hmic";
constexpr const char* kArchivedFile = "archived.hmic";
constexpr const char* kTheirEntry = "组件不是当前用户的文件夹，已拒绝使用";
constexpr const char* kTheirLibrary = "组件目录不是当前用户的文件夹";

// A regular file of this user below the held folder.
bool IsOwnFileIn(const HeldFolder& folder, const std::string& name) {
    const EntryStatus status = folder.StatusOf(name);
    return status.kind == EntryKind::kFile && status.ours;
}

// What lies at `path` without following a link: nothing, ours of the wanted kind, or refused.
enum class Found { kNothing, kOurs, kLinkOrSpecial, kTheirs };
// lstat looks at the link itself, so a link to a proper folder fails the kind test. A failure
// other than a missing path counts as kLinkOrSpecial: what cannot be examined is refused, not
// taken as absent.
Found FoundAt(const fs::path& path, mode_t kind) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT ? Found::kNothing : Found::kLinkOrSpecial;
    if ((info.st_mode & S_IFMT) != kind) return Found::kLinkOrSpecial;
    return info.st_uid == ::geteuid() ? Found::kOurs : Found::kTheirs;
}

// The library folder held, made first when `create`: a folder of the user's own that its group or
// others may write (umask 002) is closed to them first, so nobody else puts entries in it from
// then on. 0 when held, ENOENT when missing, ELOOP for a link or no folder, EPERM for another
// user's folder, ENOTSUP for a folder of ours open to its group whose setgid bit closing would clear.
int HoldLibrary(const fs::path& library, bool create, HeldFolder& held) {
    std::error_code error;
    if (create) fs::create_directories(library.parent_path(), error);
    const HeldFolder parent = HeldFolder::Open(library.parent_path());
    if (!parent.IsOpen()) return parent.error() == ENOENT ? ENOENT : ELOOP;
    const std::string name = library.filename().string();
    held = create ? parent.OpenOwnFolder(name, 0755) : parent.OpenExistingOwnFolder(name);
    if (held.IsOpen()) return 0;
    const int refused = held.error();
    // Folds the remaining errors into ELOOP, so callers have four refusals to tell apart.
    return refused == ENOENT || refused == EPERM || refused == ENOTSUP ? refused : ELOOP;
}

// Why the library, or an entry in it, was refused, beside `otherwise` for a link or no folder.
std::string LibraryRefusal(int refused, const std::string& otherwise) {
    if (refused == EPERM) return kTheirLibrary;
    if (refused == ENOTSUP) return "组件目录" + OwnFolderProblem(ENOTSUP);
    return otherwise;
}

}  // namespace

namespace hmi {

// Walks from the folder to its component files to its pictures and stops at the first thing found
// that is not the user's own; `worst` carries that finding to the messages at the end.
bool IsPlainLibraryEntry(const fs::path& entry, std::string& message) {
    // The entry, its component files and the images it names are the user's own, real folders
    // and regular files: another user who could once write the library put nothing of theirs
    // into a project, and neither the insertion nor a later save reads through a link.
    const Found folder = FoundAt(entry, S_IFDIR);
    if (folder == Found::kTheirs) {
        message = kTheirEntry;
        return false;
    }
    // A missing entry is a refusal at this level, though a missing component file or picture
    // folder further down is not.
    Found worst = folder == Found::kNothing ? Found::kLinkOrSpecial : folder;
    for (const char* file : {kActiveFile, kArchivedFile}) {
        if (worst != Found::kOurs) break;
        const Found found = FoundAt(entry / file, S_IFREG);
        // An entry normally holds one of the two files, so kNothing must not overwrite the result
        // so far.
        if (found != Found::kNothing) worst = found;
    }
    const fs::path assets = entry / "component.assets";
    const Found assets_found = worst == Found::kOurs ? FoundAt(assets, S_IFDIR) : Found::kNothing;
    if (assets_found != Found::kNothing) {
        worst = assets_found;
        std::error_code error;
        for (fs::directory_iterator it(assets, error), end; worst == Found::kOurs && !error && it != end;
             it.increment(error))
            worst = FoundAt(it->path(), S_IFREG);
        // An iteration cut short has left items unseen, so it cannot count as passed.
        if (error) worst = Found::kLinkOrSpecial;
    }
    if (worst == Found::kTheirs) message = "组件含其他用户的文件，已拒绝使用";
    if (worst == Found::kLinkOrSpecial) message = "组件图片目录含链接或特殊文件，已拒绝使用";
    return worst == Found::kOurs;
}

fs::path ComponentLibraryDirectory(ComponentLibraryState& library) {
    // Resolved on first use and kept in the state. A failed lookup leaves the state empty, so the
    // next call tries again and callers must handle an empty path.
    if (library.component_library_directory.empty()) {
        const fs::path data = hmi::platform::UserLocalDataFolder();
        if (!data.empty()) library.component_library_directory = data / "VURER" / "Components";
    }
    return library.component_library_directory;
}

// The names returned are usable even when `message` is set: a library over the limit gives a
// shortened list together with its notice, and a failed read gives what was found until then.
std::vector<std::string> ScanComponentLibrary(ComponentLibraryState& state, bool archived, std::string& message) {
    message.clear();
    std::vector<std::string> names;
    const fs::path library = ComponentLibraryDirectory(state);
    if (library.empty()) {
        message = "无法确定本机组件目录";
        return names;
    }
    try {
        HeldFolder held;
        const int refused = HoldLibrary(library, false, held);
        if (refused == ENOENT) return names;
        if (refused != 0) {
            message = LibraryRefusal(refused, "组件目录不可用或为链接目录");
            return names;
        }
        std::vector<std::string> entries;
        if (!held.ListNames(entries)) throw std::system_error(errno, std::generic_category());
        if (entries.size() > kMaxLibraryEntries) {
            message = "目录项超过2000，请整理后刷新";
            entries.resize(kMaxLibraryEntries);
        }
        const std::string file = archived ? kArchivedFile : kActiveFile;
        for (const std::string& entry : entries) {
            const std::string name = PathToUtf8(fs::path(entry));
            const EntryStatus status = held.StatusOf(entry);
            // Only entries of the user's own: another user's is never offered.
            if (!IsValidComponentName(name) || status.kind != EntryKind::kFolder || !status.ours) continue;
            const HeldFolder folder = held.OpenFolder(entry);
            // The file name looked for is what separates active from archived entries; a folder
            // holding neither is left out.
            if (folder.IsOpen() && IsOwnFileIn(folder, file)) names.push_back(name);
        }
    } catch (const std::exception&) {
        message = "读取组件目录失败，请检查目录权限";
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the widgets from `source_file` when one is given, else from the canvas selection, and
// writes both through ExportComponentFile. The library entry appears in one step with the final
// rename, so a failure before it leaves no half-written component under the name.
bool StoreLibraryComponent(const HmiProjectModel& model, ComponentLibraryState& state, ExchangeHost& host,
                           const std::string& name, const fs::path& source_file, std::string& message) {
    if (!model.HasEngineerRole() || !IsValidComponentName(name)) {
        message = "需要工程师权限；名称1～96字节，不能含路径或特殊文件名";
        return false;
    }
    const fs::path library = ComponentLibraryDirectory(state);
    if (library.empty()) {
        message = "无法确定组件目录";
        return false;
    }
    try {
        // The component is written by the save through a path that leads to the staging folder
        // held below; without /proc no such path exists.
        if (!HeldFolder::Open("/").PathReachesIt()) {
            message = "系统未提供/proc，无法经已核对的目录保存组件";
            return false;
        }
        HeldFolder held;
        if (const int refused = HoldLibrary(library, true, held); refused != 0) {
            // LibraryRefusal would word a missing folder as a link, so it goes to the general
            // handler instead.
            if (refused == ENOENT) throw std::system_error(refused, std::generic_category());
            message = LibraryRefusal(refused, "组件目录不能是链接目录");
            return false;
        }
        std::vector<std::string> entries;
        if (!held.ListNames(entries)) throw std::system_error(errno, std::generic_category());
        if (entries.size() >= kMaxLibraryEntries) {
            message = "组件目录达到2000项上限";
            return false;
        }
        const std::string entry = PathFromUtf8(name).string();
        // Archived components share the folder and so block the name too. This gives the clear
        // message early; the final move settles a name taken in between.
        if (held.IdentityOf(entry)) {
            message = "已有同名组件（含已归档），请换一个名称，不会覆盖原组件";
            return false;
        }
        std::unique_ptr<HmiProjectModel> from_file;
        std::vector<int> selected;
        if (!source_file.empty()) {
            if (source_file.extension().string() != ".hmic") {
                message = "请选择.hmic组件文件";
                return false;
            }
            from_file = host.OpenProjectAside(source_file, true, message);
            if (!from_file) return false;
            const std::string absolute = hmi::exchange::AbsolutePictureReference(ProjectImageReferences(*from_file));
            if (!absolute.empty()) {
                message = "组件图片引用了本机绝对路径，未加入组件库：" + absolute;
                return false;
            }
            if (from_file->pages.size() != 1 || from_file->widgets.empty()) {
                message = "请选择单页面的有效组件文件";
                return false;
            }
            // ExportComponentFile takes widgets of the current page only, so the file's single
            // page is made current and all its widgets count as selected.
            from_file->current_page_id = from_file->pages.front().id;
            for (const HmiWidget& widget : from_file->widgets) selected.push_back(widget.id);
        } else if (selected = host.SelectedWidgetIds(); selected.empty()) {
            message = "请先在画布选择控件";
            return false;
        }
        // Private while it is filled; removed with what it holds on every way out but the final
        // rename.
        hmi::platform::MadeFolder staging;
        // Made inside the library itself so that the last step is a rename within one folder.
        // Process id and clock keep two runs from picking the same name.
        if (!staging.Create(held,
                            ".pending-" + std::to_string(hmi::platform::CurrentProcessId()) + "-" +
                                std::to_string(hmi::platform::MonotonicMilliseconds()),
                            0700)) {
            message = "无法创建暂存目录，请稍后重试";
            return false;
        }
        if (!ExportComponentFile(from_file ? *from_file : model, selected, staging.folder().PathOf(kActiveFile),
                                 message))
            return false;
        // Fails instead of replacing when the name has been taken since the check above. The throw
        // skips Keep(), so the staging folder is removed.
        if (!held.MoveWithoutReplacing(staging.name(), staging.folder().identity(), held, entry))
            throw std::system_error(errno, std::generic_category());
        staging.Keep();
        held.Sync();
        state.component_library_rescan = true;
        message.clear();
        LogComponent(HmiLogLevel::Info, "library stored " + name);
        return true;
    } catch (const std::exception&) {
        message = "保存组件失败；原组件未覆盖，暂存目录已清除";
        return false;
    }
}

bool SetComponentArchived(const HmiProjectModel& model, ComponentLibraryState& state, const std::string& name,
                          bool restore, std::string& message) {
    if (!model.HasEngineerRole() || !IsValidComponentName(name)) {
        message = "权限或组件名称无效";
        return false;
    }
    const fs::path library = ComponentLibraryDirectory(state);
    HeldFolder held;
    const int refused = library.empty() ? ENOENT : HoldLibrary(library, false, held);
    // Left unopened after a refusal, so a single IsOpen test covers both levels; `refused` then
    // tells which of them failed.
    const HeldFolder entry = refused == 0 ? held.OpenExistingOwnFolder(PathFromUtf8(name).string()) : HeldFolder();
    if (!entry.IsOpen()) {
        if (refused != 0)
            message = LibraryRefusal(refused, "组件目录无效");
        else if (entry.error() == ENOTSUP)
            message = "组件" + OwnFolderProblem(ENOTSUP);
        else
            message = entry.error() == EPERM ? kTheirEntry : "组件目录无效";
        return false;
    }
    // Both file names lie in the same entry folder, so the pictures stay where they are and only
    // the component file changes its name.
    const char* from = restore ? kArchivedFile : kActiveFile;
    const EntryStatus file = entry.StatusOf(from);
    if (file.kind != EntryKind::kFile || !file.ours ||
        !entry.MoveReplacing(from, file.identity, entry, restore ? kActiveFile : kArchivedFile)) {
        message = "归档/恢复失败，原文件保留，请刷新后检查权限或文件占用";
        return false;
    }
    entry.Sync();
    state.component_library_rescan = true;
    message.clear();
    LogComponent(HmiLogLevel::Info, (restore ? "restored " : "archived ") + name);
    return true;
}

// Does no role check of its own; InsertComponent makes it.
bool InsertLibraryComponent(HmiProjectModel& model, ComponentLibraryState& state, ExchangeHost& host,
                            const std::string& name, float x, float y, bool linked, std::string& message) {
    if (!IsValidComponentName(name)) {
        message = "组件名称无效";
        return false;
    }
    const fs::path library = ComponentLibraryDirectory(state);
    const fs::path entry = library / PathFromUtf8(name);
    HeldFolder held;
    const int refused = library.empty() ? ENOENT : HoldLibrary(library, false, held);
    // These two have a message of their own. Other refusals, a link included, are reported below
    // as a missing component.
    if (refused == EPERM || refused == ENOTSUP) {
        message = LibraryRefusal(refused, {});
        return false;
    }
    // Another user's entry is there to be refused with its reason below.
    const auto there = [](Found found) { return found == Found::kOurs || found == Found::kTheirs; };
    // The order matters: with an empty library path `entry` is a bare relative name, and testing
    // `refused` first keeps it from being looked up.
    if (refused != 0 || !there(FoundAt(entry, S_IFDIR)) || !there(FoundAt(entry / kActiveFile, S_IFREG))) {
        message = "组件文件不存在或已归档，请刷新组件库";
        return false;
    }
    if (!IsPlainLibraryEntry(entry, message)) return false;
    return InsertComponent(model, host, entry / kActiveFile, x, y, linked ? name : std::string(), message);
}

}  // namespace hmi
