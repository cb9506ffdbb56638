#include "model/project_io/project_saver.h"

#include <atomic>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "model/project/project_model.h"
#include "model/logging/hmi_logger.h"
#include "model/project_file/project_document.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/visual_master_validation.h"
#include "model/storage/project_assets.h"
#include "model/storage/project_history.h"
#include "platform/file_commit.h"
#include "platform/monotonic_clock.h"
#include "platform/new_file.h"
#include "platform/process_id.h"

namespace fs = std::filesystem;

namespace {

std::atomic<unsigned long long> temporary_counter{0};

// "<file name>.<pid>.<ms>.<n>.tmp" beside the target: two saves never share a name.
fs::path TemporaryPathFor(const fs::path& target) {
  std::string name = target.filename().string();
  name += '.' + std::to_string(hmi::platform::CurrentProcessId());
  name += '.' + std::to_string(hmi::platform::MonotonicMilliseconds());
  name += '.' + std::to_string(temporary_counter.fetch_add(1));
  name += ".tmp";
  return target.parent_path() / name;
}

// Widget images in model order, then page backgrounds; empty ones and repeats included.
std::vector<std::string> ImageReferences(const HmiProjectModel& hmi) {
  std::vector<std::string> references;
  references.reserve(hmi.widgets.size() + hmi.pages.size());
  for (const HmiWidget& widget : hmi.widgets) references.push_back(widget.image_path);
  for (const HmiPage& page : hmi.pages) references.push_back(page.background_image);
  return references;
}

bool WriteTemporary(const fs::path& temporary, const std::string& text) {
  hmi::platform::NewFile file;
  if (!file.Create(temporary)) return false;
  if (file.Write(text.data(), text.size()) && file.Sync() && file.Close()) return true;
  file.Close();
  std::error_code ignored;
  fs::remove(temporary, ignored);
  return false;
}

bool Save(const HmiProjectModel& hmi, const HmiAccessConfig& access, const fs::path& target,
          std::string& error, const HmiBackupPolicy& backup) {
  if (!ValidateVisualMasters(hmi, error)) return false;

  if (backup.enabled && fs::exists(target)) {
    std::string detail;
    if (!CreateProjectHistoryVersion(target, backup.keep, detail)) {
      error = "工程历史版本创建失败，原工程未改动：" + detail;
      return false;
    }
  }

  std::unordered_map<std::string, std::string> image_references;
  if (!SyncProjectAssets(ImageReferences(hmi), hmi.project_path, target, image_references,
                         error)) {
    return false;
  }

  const fs::path temporary = TemporaryPathFor(target);
  std::string text = DumpProjectDocument(BuildProjectDocument(hmi, access, image_references));
  // A larger file would be refused by the next open: keep the old one instead.
  if (text.size() > kMaxProjectFileBytes) throw std::runtime_error("组态配置超过64MB上限");

  if (!WriteTemporary(temporary, text)) {
    error = "组态写入失败，原文件未改动";
    return false;
  }
  std::string commit_error;
  if (!hmi::platform::CommitReplacing(temporary, target, commit_error)) {
    std::error_code ignored;
    fs::remove(temporary, ignored);
    error = "组态文件替换失败，原文件未改动";
    return false;
  }
  if (!commit_error.empty()) {
    HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Project", "save_not_durable: " + commit_error);
  }

  error.clear();
  return true;
}

}  // namespace

bool SaveProjectFile(const HmiProjectModel& hmi, const HmiAccessConfig& access,
                     const fs::path& target, std::string& error, const HmiBackupPolicy& backup) {
  try {
    return Save(hmi, access, target, error, backup);
  } catch (const std::exception& failure) {
    HmiLogger::Instance().Write(HmiLogLevel::Error, "HMI-Project",
                                std::string("save_failed: ") + failure.what());
    error = "组态保存失败，原文件未改动";
    return false;
  }
}
