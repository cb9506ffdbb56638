/*
 * Converts a JSON library tree into the DocumentValue tree that the project readers use, by
 * recursion from the root. Containers and texts are copied into the arena of the result, so it
 * does not depend on the source tree. Anything refused on the way throws, and the partly built
 * result is released with its arena.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "model/project_file/document_parser.h"
#include "model/project_file/parsed_project_document.h"
#include "model/text/strict_utf8.h"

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
        // Containing refuses sizes beyond 32 bits before this narrowed value is used.
        to.size = static_cast<std::uint32_t>(from.size());
        to.elements = nullptr;
        DocumentValue* keys = Containing(from, depth, 0);
        if (keys == nullptr) return to;
        // An object takes two runs: n keys, and n + 1 values whose first slot holds the size and
        // the pointer to the keys. For {"a":1,"b":2} keys holds "a" and "b", run[0] is that
        // header, and run[1] and run[2] hold 1 and 2, while the size stays 2.
        DocumentValue* run = Containing(from, depth, 1);
        run[0].size = to.size;
        run[0].elements = keys;
        std::size_t i = 0;
        for (const auto& [key, value] : from.items()) {
          keys[i] = String(key);
          // The increment steps over the header, so key i belongs to value i + 1. The arena never
          // moves its blocks, so `run` stays valid while the recursion allocates.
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
        // Gives a number the same kind whether the library stored it signed or unsigned.
        // 9223372036854775807 is still kInteger; one more becomes kUnsigned.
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
        // JSON text has no NaN or infinity, but a tree built in code can hold them.
        if (!std::isfinite(to.real)) throw std::runtime_error("non-finite number in project file");
        return to;
      default:
        throw std::runtime_error("value kind not used by project files");
    }
  }

 private:
  // A run of the container's size and `extra` values more; none for an empty container.
  DocumentValue* Containing(const nlohmann::ordered_json& container, int depth, std::size_t extra) {
    // Tested before the empty case, so an empty container nested too deeply is refused as well.
    // The root has depth 0.
    if (depth >= kMaxDocumentDepth) throw std::runtime_error("project file nested too deeply");
    if (container.size() > std::numeric_limits<std::uint32_t>::max()) throw DocumentTooLarge();
    if (container.empty()) return nullptr;
    return static_cast<DocumentValue*>(arena_.Allocate(
        (container.size() + extra) * sizeof(DocumentValue), alignof(DocumentValue)));
  }

  DocumentValue String(const std::string& text) {
    // The library does not check the encoding of strings assigned in code. Object keys pass
    // through here too.
    if (!DecodeStrictUtf8(text)) throw std::runtime_error("string is not UTF-8");
    return CopiedString(text, arena_);
  }

  DocumentArena& arena_;
};

}  // namespace

ParsedProjectDocument ConvertProjectDocument(const nlohmann::ordered_json& document) {
  // The largest size_t as limit means no cap on memory in practice.
  ParsedProjectDocument converted(nullptr, static_cast<std::size_t>(-1));
  DocumentArena& arena = *converted.arena_;
  converted.root_ =
      static_cast<DocumentValue*>(arena.Allocate(sizeof(DocumentValue), alignof(DocumentValue)));
  *converted.root_ = DocumentConverter(arena).Convert(document, 0);
  return converted;
}
