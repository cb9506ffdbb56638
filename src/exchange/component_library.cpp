#include "exchange/component_library.h"

#include <fcntl.h>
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
#include "exchange/component_names.h"
#include "exchange/exchange_host.h"
#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/storage/path_utf8.h"
#include "platform/held_folder.h"
#include "platform/monotonic_clock.h"
#include "platform/process_id.h"
#include "platform/user_data_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxLibraryEntries = 2000;
constexpr const char* kActiveFile = "component.hmic";
constexpr const char* kArchivedFile = "archived.hmic";

// A real folder, not a symbolic link itself. A link above the library is where the user keeps
// their data; only the library folder and the entries inside it must be what they seem.
bool IsPlainFolder(const fs::path& folder) {
    std::error_code error;
    return fs::symlink_status(folder, error).type() == fs::file_type::directory;
}

bool IsPlainFile(const fs::path& file) {
    std::error_code error;
    return fs::symlink_status(file, error).type() == fs::file_type::regular;
}

// Looked at below the held folder, without following a link and without a path through /proc.
bool IsPlainFileIn(const hmi::platform::HeldFolder& folder, const std::string& name) {
    struct stat info {};
    return ::fstatat(folder.descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

void LogComponent(const std::string& text) { HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Component", text); }

}  // namespace

namespace hmi {

bool IsPlainLibraryEntry(const fs::path& entry, std::string& message) {
    // The images a component names lie in its asset folder: only a real folder of real files, so
    // that neither the insertion nor a later save reads through a link someone put there.
    const fs::path assets = entry / "component.assets";
    std::error_code error;
    const fs::file_type type = fs::symlink_status(assets, error).type();
    bool plain = type == fs::file_type::not_found || type == fs::file_type::directory;
    if (plain && type == fs::file_type::directory) {
        for (fs::directory_iterator it(assets, error), end; plain && !error && it != end; it.increment(error))
            plain = IsPlainFile(it->path());
        plain = plain && !error;
    }
    if (!plain) message = "组件图片目录含链接或特殊文件，已拒绝使用";
    return plain;
}

fs::path ComponentLibraryDirectory(ComponentLibraryState& library) {
    if (library.component_library_directory.empty()) {
        const fs::path data = hmi::platform::UserLocalDataFolder();
        if (!data.empty()) library.component_library_directory = data / "VURER" / "Components";
    }
    return library.component_library_directory;
}

std::vector<std::string> ScanComponentLibrary(ComponentLibraryState& state, bool archived, std::string& message) {
    message.clear();
    std::vector<std::string> names;
    const fs::path library = ComponentLibraryDirectory(state);
    if (library.empty()) {
        message = "无法确定本机组件目录";
        return names;
    }
    try {
        std::error_code error;
        if (fs::symlink_status(library, error).type() == fs::file_type::not_found) return names;
        if (!IsPlainFolder(library)) {
            message = "组件目录不可用或为链接目录";
            return names;
        }
        std::size_t entries = 0;
        for (fs::directory_iterator it(library), end; it != end; ++it) {
            if (++entries > kMaxLibraryEntries) {
                message = "目录项超过2000，请整理后刷新";
                break;
            }
            const std::string name = PathToUtf8(it->path().filename());
            if (!IsValidComponentName(name) || !it->is_directory() || it->is_symlink()) continue;
            if (IsPlainFile(it->path() / (archived ? kArchivedFile : kActiveFile))) names.push_back(name);
        }
    } catch (const std::exception&) {
        message = "读取组件目录失败，请检查目录权限";
    }
    std::sort(names.begin(), names.end());
    return names;
}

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
        fs::create_directories(library);
        const hmi::platform::HeldFolder held = hmi::platform::HeldFolder::OpenNotLink(library);
        if (!held.IsOpen()) {
            message = "组件目录不能是链接目录";
            return false;
        }
        std::vector<std::string> entries;
        if (!held.ListNames(entries)) throw std::system_error(errno, std::generic_category());
        if (entries.size() >= kMaxLibraryEntries) {
            message = "组件目录达到2000项上限";
            return false;
        }
        const std::string entry = PathFromUtf8(name).string();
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
            if (from_file->pages.size() != 1 || from_file->widgets.empty()) {
                message = "请选择单页面的有效组件文件";
                return false;
            }
            from_file->current_page_id = from_file->pages.front().id;
            for (const HmiWidget& widget : from_file->widgets) selected.push_back(widget.id);
        } else if (selected = host.SelectedWidgetIds(); selected.empty()) {
            message = "请先在画布选择控件";
            return false;
        }
        // Private while it is filled; removed with what it holds on every way out but the final
        // rename.
        hmi::platform::MadeFolder staging;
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
        if (!held.MoveWithoutReplacing(staging.name(), staging.folder().identity(), held, entry))
            throw std::system_error(errno, std::generic_category());
        staging.Keep();
        held.Sync();
        state.component_library_rescan = true;
        message.clear();
        LogComponent("library stored " + name);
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
    const hmi::platform::HeldFolder held =
        library.empty() ? hmi::platform::HeldFolder() : hmi::platform::HeldFolder::OpenNotLink(library);
    const hmi::platform::HeldFolder entry =
        held.IsOpen() ? held.OpenFolder(PathFromUtf8(name).string()) : hmi::platform::HeldFolder();
    if (!entry.IsOpen()) {
        message = "组件目录无效";
        return false;
    }
    const char* from = restore ? kArchivedFile : kActiveFile;
    const std::optional<hmi::platform::FileIdentity> file = entry.IdentityOf(from);
    if (!IsPlainFileIn(entry, from) || !file ||
        !entry.MoveReplacing(from, *file, entry, restore ? kActiveFile : kArchivedFile)) {
        message = "归档/恢复失败，原文件保留，请刷新后检查权限或文件占用";
        return false;
    }
    entry.Sync();
    state.component_library_rescan = true;
    message.clear();
    LogComponent((restore ? "restored " : "archived ") + name);
    return true;
}

bool InsertLibraryComponent(HmiProjectModel& model, ComponentLibraryState& state, ExchangeHost& host,
                            const std::string& name, float x, float y, bool linked, std::string& message) {
    if (!IsValidComponentName(name)) {
        message = "组件名称无效";
        return false;
    }
    const fs::path library = ComponentLibraryDirectory(state);
    const fs::path entry = library / PathFromUtf8(name);
    if (library.empty() || !IsPlainFolder(library) || !IsPlainFolder(entry) || !IsPlainFile(entry / kActiveFile)) {
        message = "组件文件不存在或已归档，请刷新组件库";
        return false;
    }
    if (!IsPlainLibraryEntry(entry, message)) return false;
    return InsertComponent(model, host, entry / kActiveFile, x, y, linked ? name : std::string(), message);
}

}  // namespace hmi
