#include "model/project_file/project_document.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "model/project_file/document_parser.h"

ParsedProjectDocument::ParsedProjectDocument(std::unique_ptr<const std::string> text,
                                             std::size_t limit)
    : text_(std::move(text)), arena_(std::make_unique<DocumentArena>(limit)) {}

ParsedProjectDocument ParseProjectDocument(std::string&& text) {
  const std::size_t limit =
      std::max(kMinDocumentMemoryBytes, text.size() * kMaxDocumentBytesPerTextByte);
  // Held on the heap, so the views into it survive the document's moves.
  ParsedProjectDocument document(std::make_unique<const std::string>(std::move(text)), limit);
  ParsedDocumentText parsed = ParseDocumentText(*document.text_, *document.arena_);
  document.root_ = parsed.root;
  document.member_sections_ = std::move(parsed.member_sections);
  return document;
}

ParsedProjectDocument ParseProjectDocument(const std::string& text) {
  return ParseProjectDocument(std::string(text));
}

void ParsedProjectDocument::ReleaseMember(std::string_view key) {
  if (root_ == nullptr || root_->kind != DocumentValue::Kind::kObject) return;
  // The parser placed the tree in memory of its own; only the document's constness is cast away.
  auto* run = const_cast<DocumentValue*>(root_->elements);
  const DocumentValue* keys = run[0].elements;
  for (std::size_t i = 0; i < root_->size; ++i) {
    const DocumentValue& name = keys[i];
    if (name.kind != DocumentValue::Kind::kString || !HoldsText(name, key)) {
      continue;
    }
    DocumentValue& value = run[i + 1];
    // A scalar's section holds at most its decoded text, which the value still points to.
    if (value.kind != DocumentValue::Kind::kObject && value.kind != DocumentValue::Kind::kArray) {
      return;
    }
    value.size = 0;
    value.elements = nullptr;
    if (i < member_sections_.size()) arena_->ReleaseSection(member_sections_[i]);
    return;
  }
}

namespace {

using Kind = DocumentValue::Kind;

// Builds the values of a library tree in an arena with the refusals of the parser.
class DocumentConverter {
 public:
  explicit DocumentConverter(DocumentArena& arena) : arena_(arena) {}

  DocumentValue Convert(const nlohmann::ordered_json& from, int depth) {
    using Type = nlohmann::ordered_json::value_t;
    DocumentValue to;
    to.size = 0;
    switch (from.type()) {
      case Type::object: {
        to.kind = Kind::kObject;
        to.size = static_cast<std::uint32_t>(from.size());
        to.elements = nullptr;
        DocumentValue* keys = Containing(from, depth, 0);
        if (keys == nullptr) return to;
        DocumentValue* run = Containing(from, depth, 1);
        run[0].size = to.size;
        run[0].elements = keys;
        std::size_t i = 0;
        for (const auto& [key, value] : from.items()) {
          keys[i] = String(key);
          run[++i] = Convert(value, depth + 1);
        }
        to.elements = run;
        return to;
      }
      case Type::array: {
        DocumentValue* run = Containing(from, depth, 0);
        for (std::size_t i = 0; i < from.size(); ++i) run[i] = Convert(from[i], depth + 1);
        to.kind = Kind::kArray;
        to.size = static_cast<std::uint32_t>(from.size());
        to.elements = run;
        return to;
      }
      case Type::string:
        return String(from.get_ref<const std::string&>());
      case Type::number_integer:
        to.kind = Kind::kInteger;
        to.integer = from.get<std::int64_t>();
        return to;
      case Type::number_unsigned: {
        const auto value = from.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          to.kind = Kind::kInteger;
          to.integer = static_cast<std::int64_t>(value);
        } else {
          to.kind = Kind::kUnsigned;
          to.unsigned_integer = value;
        }
        return to;
      }
      case Type::number_float:
        to.kind = Kind::kReal;
        to.real = from.get<double>();
        if (!std::isfinite(to.real)) throw std::runtime_error("non-finite number in project file");
        return to;
      default:
        throw std::runtime_error("value kind not used by project files");
    }
  }

 private:
  // A run of the container's size and `extra` values more; none for an empty container.
  DocumentValue* Containing(const nlohmann::ordered_json& container, int depth, std::size_t extra) {
    if (depth >= kMaxDocumentDepth) throw std::runtime_error("project file nested too deeply");
    if (container.size() > std::numeric_limits<std::uint32_t>::max()) throw DocumentTooLarge();
    if (container.empty()) return nullptr;
    return static_cast<DocumentValue*>(arena_.Allocate(
        (container.size() + extra) * sizeof(DocumentValue), alignof(DocumentValue)));
  }

  DocumentValue String(const std::string& text) {
    if (!IsValidUtf8(text)) throw std::runtime_error("string is not UTF-8");
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw DocumentTooLarge();
    char* copy = static_cast<char*>(arena_.Allocate(std::max<std::size_t>(1, text.size()), 1));
    std::memcpy(copy, text.data(), text.size());
    DocumentValue value;
    value.kind = Kind::kString;
    value.size = static_cast<std::uint32_t>(text.size());
    value.text = copy;
    return value;
  }

  DocumentArena& arena_;
};

}  // namespace

ParsedProjectDocument ConvertProjectDocument(const nlohmann::ordered_json& document) {
  ParsedProjectDocument converted(nullptr, static_cast<std::size_t>(-1));
  DocumentArena& arena = *converted.arena_;
  converted.root_ = static_cast<DocumentValue*>(
      arena.Allocate(sizeof(DocumentValue), alignof(DocumentValue)));
  *converted.root_ = DocumentConverter(arena).Convert(document, 0);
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

void ProjectTextWriter::ListElement(const nlohmann::ordered_json& element) {
  text_ += list_elements_++ == 0 ? "\n        " : ",\n        ";
  AppendCompact(element);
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
  List(key, value.size(), [&](std::size_t i) -> const nlohmann::ordered_json& { return value[i]; });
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
