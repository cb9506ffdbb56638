#include "model/project_file/project_document.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace {

using Json = ProjectJson;

// Project files nest a few levels deep; the cap keeps a corrupt or hostile file from exhausting
// the stack of anything that walks the document.
constexpr int kMaxDepth = 64;

// Builds the tree like the library's own DOM builder, refusing what a project file never holds
// as it goes. The library's filtering builder (parse with a callback) rescans the parent
// container after every nested value, which is quadratic in the length of a record list.
class CheckedDomBuilder {
 public:
  explicit CheckedDomBuilder(Json& result) : dom_(result, true) {}

  // Switches are the integers 0 and 1; a JSON false would read as a non-number (INT_MAX) and
  // turn a switch on.
  bool null() { throw std::runtime_error("value kind not used by project files"); }
  bool boolean(bool) { throw std::runtime_error("value kind not used by project files"); }
  bool binary(Json::binary_t&) { throw std::runtime_error("value kind not used by project files"); }

  bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
  // The library's binary formats hand the number's text over as another string type; only the
  // value is kept.
  template <typename Text>
  bool number_float(Json::number_float_t value, const Text&) {
    if (!std::isfinite(value)) throw std::runtime_error("non-finite number in project file");
    return dom_.number_float(value, Json::string_t());
  }
  bool string(Json::string_t& value) { return dom_.string(value); }

  bool start_object(std::size_t size) {
    Enter();
    return dom_.start_object(size);
  }
  bool key(Json::string_t& value) { return dom_.key(value); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t size) {
    Enter();
    return dom_.start_array(size);
  }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }

  template <typename Exception>
  bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return dom_.parse_error(position, token, error);
  }

 private:
  void Enter() {
    if (++depth_ > kMaxDepth) throw std::runtime_error("project file nested too deeply");
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  int depth_ = 0;
};

}  // namespace

ParsedProjectDocument::ParsedProjectDocument(std::size_t limit)
    : arena_(std::make_unique<DocumentArena>(limit)) {
  // Placed in the arena and never destroyed: the arena's release frees the whole tree at once.
  root_ = new (arena_->Allocate(sizeof(Json), alignof(Json))) Json();
}

ParsedProjectDocument ParseProjectDocument(const std::string& text) {
  const std::size_t limit =
      std::max(kMinDocumentMemoryBytes, text.size() * kMaxDocumentBytesPerTextByte);
  ParsedProjectDocument document(limit);
  // Everything the parser allocates, the tree and its own buffers, comes from the arena; its
  // buffers are given back inside the scope as well, so nothing crosses to the heap.
  const DocumentArenaScope scope(*document.arena_);
  CheckedDomBuilder builder(*document.root_);
  if (!Json::sax_parse(text, &builder)) throw std::runtime_error("project file is not JSON");
  return document;
}

std::string DumpProjectDocument(const nlohmann::ordered_json& document) {
  constexpr auto kStrict = nlohmann::ordered_json::error_handler_t::strict;
  const auto compact = [&](const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', false, kStrict);
  };
  if (!document.is_object()) return compact(document);
  // One top-level key per line and one record per line: a project at the object caps stays
  // well inside the size limit, and a changed record shows as one changed line.
  std::string text = "{";
  bool first_key = true;
  for (const auto& [key, value] : document.items()) {
    text += first_key ? "\n    " : ",\n    ";
    first_key = false;
    text += compact(nlohmann::ordered_json(key));
    text += ": ";
    if (!value.is_array() || value.empty()) {
      text += compact(value);
      continue;
    }
    text += '[';
    bool first_element = true;
    for (const auto& element : value) {
      text += first_element ? "\n        " : ",\n        ";
      first_element = false;
      text += compact(element);
    }
    text += "\n    ]";
  }
  text += "\n}\n";
  return text;
}
