#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/project_file/parsed_project_document.h"

// The text of a project document: each top-level key on a line of its own, each element of a
// top-level sequence compact on a line of its own, every string written verbatim as a JSON
// string. Throws when a text is not valid UTF-8.
std::string DumpProjectDocument(const nlohmann::ordered_json& document);

// The text of a project document in consecutive pieces of about a megabyte: a save writes them to
// the file one after another, so the text is never held as one string that has to grow.
struct ProjectTextPieces {
    std::vector<std::string> pieces;

    std::size_t size() const;
    std::string Joined() const;
};

// Writes the text of DumpProjectDocument one top-level key at a time, so that a long sequence can
// be written element by element instead of from a whole tree.
class ProjectTextWriter {
public:
    ProjectTextWriter() : text_("{") {}
    // A writer that counts the bytes and keeps none of the text beyond a small window.
    static ProjectTextWriter Measuring() {
        ProjectTextWriter writer;
        writer.measuring_ = true;
        return writer;
    }

    void Value(const std::string& key, const nlohmann::ordered_json& value);
    // A sequence of `count` elements, each appended as compact text by `write(index, text)` when it
    // is written.
    template <typename Write>
    void List(const std::string& key, std::size_t count, Write write) {
        BeginList(key);
        for (std::size_t i = 0; i < count; ++i) {
            BeginElement();
            write(i, text_);
            EndPieceWhenFull();
        }
        EndList();
    }
    // The same sequence written element by element, for a caller that produces them itself.
    void BeginList(const std::string& key);
    void ListElement(const nlohmann::ordered_json& element);
    // An element already written as compact text.
    void ListElementText(std::string_view element);
    void EndList();
    // Bytes written so far.
    std::size_t size() const { return finished_bytes_ + text_.size(); }
    // The whole text; the writer is empty afterwards.
    std::string Finish();
    ProjectTextPieces FinishPieces();
    // The size of the whole text; the writer is empty afterwards.
    std::size_t FinishSize();

private:
    void Key(const std::string& key);
    void BeginElement();
    void AppendCompact(const nlohmann::ordered_json& value);

    // Starts a new piece once the current one is this long.
    static constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
    static constexpr std::size_t kMeasureWindowBytes = std::size_t{1} << 16;
    void EndPieceWhenFull();

    std::vector<std::string> finished_;
    std::size_t finished_bytes_ = 0;
    std::string text_;
    bool first_key_ = true;
    std::size_t list_elements_ = 0;
    bool measuring_ = false;
};
