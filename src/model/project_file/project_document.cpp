#include "model/project_file/project_document.h"

#include <cmath>
#include <stdexcept>

namespace {

// Project files nest a few levels deep; the cap keeps a corrupt or hostile file from exhausting
// the stack of anything that walks the document.
constexpr int kMaxDepth = 64;

bool CheckParsed(int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
  if (depth > kMaxDepth) throw std::runtime_error("project file nested too deeply");
  if (event != nlohmann::json::parse_event_t::value) return true;
  switch (parsed.type()) {
    case nlohmann::json::value_t::number_float:
      if (!std::isfinite(parsed.get<double>())) {
        throw std::runtime_error("non-finite number in project file");
      }
      return true;
    case nlohmann::json::value_t::boolean:
    case nlohmann::json::value_t::null:
      // Switches are the integers 0 and 1; a JSON false would read as a non-number (INT_MAX)
      // and turn a switch on.
      throw std::runtime_error("value kind not used by project files");
    default:
      return true;
  }
}

}  // namespace

nlohmann::json ParseProjectDocument(const std::string& text) {
  return nlohmann::json::parse(text, CheckParsed);
}

std::string DumpProjectDocument(const nlohmann::ordered_json& document) {
  return document.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
}
