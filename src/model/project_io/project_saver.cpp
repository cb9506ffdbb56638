#include "model/project_io/project_saver.h"

#include <atomic>
#include <cerrno>
#include <exception>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_file/json_text.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/project_file_size.h"
#include "model/project_io/reopen_check.h"
#include "model/project_io/visual_master_validation.h"
#include "model/storage/project_assets.h"
#include "model/storage/project_history.h"
#include "platform/held_folder.h"
#include "platform/monotonic_clock.h"
#include "platform/own_file.h"
#include "platform/owned_tree.h"
#include "platform/process_id.h"

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned long long> temporary_counter{0};

constexpr int kJsonInvalidUtf8 = 316;

// A colleague's project in a shared folder: what lies beside it is the colleague's to write.
constexpr const char* kTheirProjectWayOut =
    "。此工程文件属于其他用户，它旁边的资源和历史目录只有其所有者能写入：请用“另存为”保存到你自己的文件夹";

// "<file name>.<pid>.<ms>.<n>.tmp" beside the target: two saves never share a name.
std::string TemporaryNameFor(const fs::path& target) {
    std::string name = target.filename().string();
    name += '.' + std::to_string(hmi::platform::CurrentProcessId());
    name += '.' + std::to_string(hmi::platform::MonotonicMilliseconds());
    name += '.' + std::to_string(temporary_counter.fetch_add(1));
    name += ".tmp";
    return name;
}

// The replacing file keeps the permission bits of the file it replaces: a project restricted to
// its owner holds account digests and protected passwords. Where the name holds no file of the
// user's own (none, or another user's put there), the umask's bits, never wider than the project's
// own file had when it was read.
unsigned NewFilePermissions(const HmiProjectModel& hmi) {
    const unsigned usual = hmi::platform::ProjectFileMode();
    return hmi.OpenedPermissions() ? usual & *hmi.OpenedPermissions() : usual;
}

bool WriteTemporary(hmi::platform::MadeFile& file, const ProjectTextPieces& text, unsigned permissions) {
    bool written = file.SetMode(permissions);
    for (const std::string& piece : text.pieces) written = written && file.Write(piece.data(), piece.size());
    return written && file.Sync() && file.Close();
}

// A larger file would be refused by the next open: keep the old one instead.
bool TooLarge(const ProjectTextPieces& text, std::string& error) {
    if (text.size() <= kMaxProjectFileBytes) return false;
    error = ProjectFileTooLargeMessage(text.size()) + "，原文件未改动";
    return true;
}

// Whether the save stores any picture under a reference other than the one the model holds.
bool RewritesAnyReference(const std::unordered_map<std::string, std::string>& image_references) {
    for (const auto& [reference, stored] : image_references) {
        if (stored != reference) return true;
    }
    return false;
}

bool Save(const HmiProjectModel& hmi, const HmiAccessConfig& access, const fs::path& target, std::string& error,
          const HmiBackupPolicy& backup, std::unordered_map<std::string, std::string>& image_references,
          bool& file_of_another) {
    if (!ValidateVisualMasters(hmi, error)) return false;

    // Checked before anything is written, backup versions and assets included: a document its own
    // reader refuses must never replace a file that opens.
    const std::vector<std::string> references = ProjectImageReferences(hmi);
    const auto unchanged_references = UnchangedImageReferences(references);
    const ProjectDocumentWriter checked(hmi, access, unchanged_references);
    ProjectTextPieces text;
    std::string refusal;
    const bool reopens = DocumentReopens(checked, refusal, text);
    // Too large wins over a refusal, as when the text was written before the check.
    if (TooLarge(text, error)) return false;
    if (!reopens) {
        error = "组态未保存，原文件未改动：保存后将无法重新打开，" + refusal;
        return false;
    }

    // Everything below is resolved in this very folder, held open: another user who can write it
    // cannot move any part of the save elsewhere, and what failed is removed only while it is
    // still what this save made.
    const hmi::platform::HeldFolder folder =
        hmi::platform::HeldFolder::Open(target.parent_path().empty() ? fs::path(".") : target.parent_path());
    if (!folder.IsOpen()) {
        error = "组态写入失败，原文件未改动";
        return false;
    }
    const std::string name = target.filename().string();

    // The file at the name is opened once, without following a link, and checked on that
    // descriptor: its backup copies these bytes, the new file takes these bits, and the replace
    // goes ahead only while the name still leads to it. A link there is refused; another user's
    // file is never copied into a version nor lends its mode.
    const hmi::platform::OwnFile existing(folder, name);
    file_of_another = existing.error() == EPERM;
    if (existing.error() == ELOOP) {
        error = "组态未保存，原文件未改动：" + ProjectFileProblem(ELOOP);
        return false;
    }
    const std::optional<hmi::platform::FileIdentity> found =
        existing.IsOpen() ? std::optional(existing.identity()) : folder.IdentityOf(name);
    const unsigned permissions = existing.IsOpen() ? existing.permissions() : NewFilePermissions(hmi);
    if (backup.enabled && found) {
        std::string detail;
        if (!CreateProjectHistoryVersion(folder, name, existing, backup.keep, detail)) {
            error = "工程历史版本创建失败，原工程未改动：" + detail;
            return false;
        }
    }

    if (!SyncProjectAssets(references, hmi.ProjectFolder(), folder, name, permissions, image_references, error)) {
        return false;
    }

    // References already stored leave the checked text as it is: it is written without a second pass.
    if (RewritesAnyReference(image_references)) {
        text = ProjectDocumentPieces(ProjectDocumentWriter(hmi, access, image_references));
    }
    if (TooLarge(text, error)) return false;

    hmi::platform::MadeFile temporary;
    if (!temporary.Create(folder, TemporaryNameFor(target), 0644) || !WriteTemporary(temporary, text, permissions)) {
        error = "组态写入失败，原文件未改动";
        return false;
    }
    if (folder.IdentityOf(name) != found) {
        error = "组态文件在保存过程中被替换，原文件未改动";
        return false;
    }
    if (!folder.MoveReplacing(temporary.name(), temporary.identity(), folder, name)) {
        error = "组态文件替换失败，原文件未改动";
        return false;
    }
    temporary.Keep();
    if (!folder.Sync()) HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Project", "save_not_durable: folder");

    error.clear();
    return true;
}

}  // namespace

bool SaveProjectFile(const HmiProjectModel& hmi, const HmiAccessConfig& access, const fs::path& target,
                     std::string& error, const HmiBackupPolicy& backup,
                     std::unordered_map<std::string, std::string>* stored_references) {
    std::string detail;
    try {
        std::unordered_map<std::string, std::string> image_references;
        bool file_of_another = false;
        if (!Save(hmi, access, target, error, backup, image_references, file_of_another)) {
            if (file_of_another) error += kTheirProjectWayOut;
            return false;
        }
        if (stored_references != nullptr) *stored_references = std::move(image_references);
        return true;
    } catch (const nlohmann::json::type_error& failure) {
        // The JSON library's own refusal of a text in the head that is not UTF-8.
        detail = failure.id == kJsonInvalidUtf8 ? kNotUtf8SaveMessage : failure.what();
    } catch (const std::exception& failure) {
        detail = failure.what();
    }
    HmiLogger::Instance().Write(HmiLogLevel::Error, "HMI-Project", "save_failed: " + detail);
    error = "组态保存失败，原文件未改动：" + detail;
    return false;
}
