#include "model/project_file/project_document.h"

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

void ProjectTextWriter::BeginElement() { text_ += list_elements_++ == 0 ? "\n        " : ",\n        "; }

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
    if (measuring_) {
        // Counted and dropped: the window stays small enough to stay in the cache.
        if (text_.size() >= kMeasureWindowBytes) {
            finished_bytes_ += text_.size();
            text_.clear();
        }
        return;
    }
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

std::size_t ProjectTextWriter::FinishSize() {
    text_ += "\n}\n";
    const std::size_t bytes = size();
    finished_.clear();
    finished_bytes_ = 0;
    text_.clear();
    return bytes;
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
