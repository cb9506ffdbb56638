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

namespace {

// Copies a value into the current arena with the refusals of CheckedDomBuilder.
void Convert(const nlohmann::ordered_json& from, Json& to, int depth) {
  using Kind = nlohmann::ordered_json::value_t;
  switch (from.type()) {
    case Kind::object: {
      if (depth >= kMaxDepth) throw std::runtime_error("project file nested too deeply");
      to = Json::object();
      auto& members = to.get_ref<Json::object_t&>();
      for (const auto& [key, value] : from.items()) {
        Json& member = members[Json::string_t(key.data(), key.size())];
        Convert(value, member, depth + 1);
      }
      return;
    }
    case Kind::array: {
      if (depth >= kMaxDepth) throw std::runtime_error("project file nested too deeply");
      to = Json::array();
      auto& elements = to.get_ref<Json::array_t&>();
      elements.resize(from.size());
      for (std::size_t i = 0; i < from.size(); ++i) Convert(from[i], elements[i], depth + 1);
      return;
    }
    case Kind::string: {
      const std::string& text = from.get_ref<const std::string&>();
      to = Json::string_t(text.data(), text.size());
      return;
    }
    case Kind::number_integer:
      to = from.get<std::int64_t>();
      return;
    case Kind::number_unsigned:
      to = from.get<std::uint64_t>();
      return;
    case Kind::number_float: {
      const double value = from.get<double>();
      if (!std::isfinite(value)) throw std::runtime_error("non-finite number in project file");
      to = value;
      return;
    }
    default:
      throw std::runtime_error("value kind not used by project files");
  }
}

}  // namespace

ParsedProjectDocument ConvertProjectDocument(const nlohmann::ordered_json& document) {
  ParsedProjectDocument converted(static_cast<std::size_t>(-1));
  const DocumentArenaScope scope(*converted.arena_);
  Convert(document, *converted.root_, 0);
  return converted;
}

void ProjectTextWriter::Key(const std::string& key) {
  text_ += first_key_ ? "\n    " : ",\n    ";
  first_key_ = false;
  AppendCompact(nlohmann::ordered_json(key));
  text_ += ": ";
}

// The library's own compact dump, written straight onto the end of the text instead of into a
// string of its own that is then copied.
void ProjectTextWriter::AppendCompact(const nlohmann::ordered_json& value) {
  nlohmann::detail::serializer<nlohmann::ordered_json> serializer(
      nlohmann::detail::output_adapter<char, std::string>(text_), ' ',
      nlohmann::ordered_json::error_handler_t::strict);
  serializer.dump(value, false, false, 0);
}

void ProjectTextWriter::BeginList(const std::string& key) {
  Key(key);
  text_ += '[';
  list_elements_ = 0;
}

void ProjectTextWriter::BeginElement() {
  text_ += list_elements_++ == 0 ? "\n        " : ",\n        ";
}

void ProjectTextWriter::ListElement(const nlohmann::ordered_json& element) {
  BeginElement();
  AppendCompact(element);
  EndPieceWhenFull();
}

void ProjectTextWriter::ListElementText(std::string_view element) {
  BeginElement();
  text_.append(element);
  EndPieceWhenFull();
}

void ProjectTextWriter::EndPieceWhenFull() {
  if (text_.size() < kPieceBytes) return;
  finished_bytes_ += text_.size();
  finished_.push_back(std::move(text_));
  text_ = std::string();
  text_.reserve(kPieceBytes + kPieceBytes / 4);
}

void ProjectTextWriter::EndList() { text_ += list_elements_ == 0 ? "]" : "\n    ]"; }

void ProjectTextWriter::Value(const std::string& key, const nlohmann::ordered_json& value) {
  if (!value.is_array() || value.empty()) {
    Key(key);
    AppendCompact(value);
    return;
  }
  BeginList(key);
  for (const nlohmann::ordered_json& element : value) ListElement(element);
  EndList();
}

std::string ProjectTextWriter::Finish() {
  ProjectTextPieces text = FinishPieces();
  return text.pieces.size() == 1 ? std::move(text.pieces.front()) : text.Joined();
}

ProjectTextPieces ProjectTextWriter::FinishPieces() {
  text_ += "\n}\n";
  finished_.push_back(std::move(text_));
  ProjectTextPieces text{std::move(finished_)};
  finished_.clear();
  finished_bytes_ = 0;
  text_.clear();
  return text;
}

std::size_t ProjectTextPieces::size() const {
  std::size_t bytes = 0;
  for (const std::string& piece : pieces) bytes += piece.size();
  return bytes;
}

std::string ProjectTextPieces::Joined() const {
  std::string text;
  text.reserve(size());
  for (const std::string& piece : pieces) text += piece;
  return text;
}

std::string DumpProjectDocument(const nlohmann::ordered_json& document) {
  if (!document.is_object()) {
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
  }
  // One top-level key per line and one record per line: a project at the object caps stays
  // well inside the size limit, and a changed record shows as one changed line.
  ProjectTextWriter text;
  for (const auto& [key, value] : document.items()) text.Value(key, value);
  return text.Finish();
}
