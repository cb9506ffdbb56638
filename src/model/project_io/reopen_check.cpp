#include "model/project_io/reopen_check.h"

#include <algorithm>
#include <exception>
#include <map>
#include <memory>

#include "model/project/project_model.h"
#include "model/records/access_config.h"
#include "model/project_file/project_document.h"
#include "model/project_file/reading_support.h"
#include "model/project_io/project_checks.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/visual_master_validation.h"

namespace {

constexpr const char* kUnreadable = "组态文件格式无效或读取失败";

// The user's word for the records of a file collection.
std::string CollectionName(const std::string& key) {
  static const std::map<std::string, std::string> names = {
      {"visual_masters", "外观母版"}, {"recipes", "配方"},   {"devices", "设备"},
      {"tags", "变量"},               {"pages", "页面"},     {"localized_texts", "字符串表"},
      {"restricted_macros", "受限动作宏"}, {"widgets", "控件"}, {"alarms", "报警"}};
  const auto found = names.find(key);
  return found != names.end() ? found->second : key;
}

// The model a document is read back into; the master checks need no login here.
class ScratchModel : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return true; }
};

// The document a save writes, read back from its values: the head whole, each record collection
// in chunks that are released as soon as they are read.
class WrittenDocument : public ProjectDocumentSource {
 public:
  explicit WrittenDocument(const ProjectDocumentWriter& writer)
      : writer_(writer), head_(ConvertProjectDocument(writer.head())) {}

  FileNode Value(std::string_view key) const override { return FileNode(head_.root())[key]; }
  std::size_t Count(std::string_view key) const override { return writer_.Count(key); }
  bool ReadCollection(std::string_view key,
                      const std::function<bool(const FileNode&)>& read) const override {
    constexpr std::size_t kChunk = 256;
    const std::size_t count = writer_.Count(key);
    if (count == 0) return read(Value(key));
    for (std::size_t start = 0; start < count; start += kChunk) {
      nlohmann::ordered_json records = nlohmann::ordered_json::array();
      for (std::size_t i = start; i < std::min(count, start + kChunk); ++i) {
        records.push_back(writer_.Record(key, i));
      }
      const ParsedProjectDocument chunk = ConvertProjectDocument(records);
      records = nullptr;
      try {
        if (!read(FileNode(chunk.root()))) return false;
      } catch (project_reading::RecordReadFailure& failure) {
        failure.index += start;
        throw;
      }
    }
    return true;
  }

 private:
  const ProjectDocumentWriter& writer_;
  ParsedProjectDocument head_;
};

std::string Described(const std::string& message, const std::string& record) {
  return record.empty() ? message : message + "（" + record + "）";
}

}  // namespace

bool DocumentReopens(const ProjectDocumentWriter& document, std::string& refusal) {
  try {
    ScratchModel scratch;
    HmiAccessConfig access;
    const WrittenDocument written(document);
    std::string error;
    std::string record;
    if (!ReadProjectDocument(scratch, access, written, error) ||
        !ValidateVisualMasters(scratch, error) ||
        !CheckProjectRecords(scratch, error, &record)) {
      refusal = Described(error, record);
      return false;
    }
    return true;
  } catch (const project_reading::RecordReadFailure& failure) {
    refusal = failure.collection.empty()
                  ? kUnreadable
                  : Described(kUnreadable, CollectionName(failure.collection) + " 第 " +
                                               std::to_string(failure.index + 1) + " 条");
    return false;
  } catch (const std::exception&) {
    refusal = kUnreadable;
    return false;
  }
}
