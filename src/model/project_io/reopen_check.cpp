#include "model/project_io/reopen_check.h"

#include <exception>
#include <map>
#include <memory>

#include "model/project/project_model.h"
#include "model/records/access_config.h"
#include "model/project_file/project_document.h"
#include "model/project_file/reading_support.h"
#include "model/project_io/project_checks.h"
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

std::string Described(const std::string& message, const std::string& record) {
  return record.empty() ? message : message + "（" + record + "）";
}

}  // namespace

bool DocumentReopens(const std::string& text, std::string& refusal) {
  try {
    ScratchModel scratch;
    HmiAccessConfig access;
    const ParsedProjectDocument document = ParseProjectDocument(text);
    std::string error;
    std::string record;
    if (!document.root().is_object()) {
      refusal = "组态文件打不开";
      return false;
    }
    if (!ReadProjectDocument(scratch, access, document.root(), error) ||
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
