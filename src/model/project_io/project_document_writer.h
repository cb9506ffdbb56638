#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/project_file/project_document.h"

class HmiProjectModel;
struct HmiAccessConfig;

// The project document of a model and its access configuration, produced piece by piece so that
// no whole tree of it is ever held: the 26 top-level keys in file order, every widget with its
// master's current look, and every image reference replaced by its entry in `image_references`
// (model reference -> stored reference).
//
// The record collections (devices, tags, pages, widgets, alarms) are handed out one record at a
// time; the head holds every other key, and an empty sequence in the place of each collection.
// Throws std::runtime_error for a recipe, trend or access block the file must not hold and for a
// number that is not finite, std::out_of_range for an image reference missing from the table.
class ProjectDocumentWriter {
public:
    ProjectDocumentWriter(const HmiProjectModel& hmi, const HmiAccessConfig& access,
                          const std::unordered_map<std::string, std::string>& image_references);

    const nlohmann::ordered_json& head() const { return head_; }
    static bool IsRecordCollection(std::string_view key);
    // Records of a collection; 0 for any other key.
    std::size_t Count(std::string_view key) const;
    // Appends the compact text of a record of a collection.
    void AppendRecord(std::string_view key, std::size_t index, std::string& text) const;

private:
    const HmiProjectModel& hmi_;
    const std::unordered_map<std::string, std::string>& image_references_;
    nlohmann::ordered_json head_;
};

// The text of the document, the same as DumpProjectDocument of the whole tree.
std::string ProjectDocumentText(const ProjectDocumentWriter& writer);
ProjectTextPieces ProjectDocumentPieces(const ProjectDocumentWriter& writer);
// The length of that text, counted without keeping it.
std::size_t ProjectDocumentBytes(const ProjectDocumentWriter& writer);
// The length of the text with every record collection written empty ("[]").
std::size_t ProjectDocumentHeadBytes(const ProjectDocumentWriter& writer);

// Widget images in model order, then page backgrounds; empty ones and repeats included.
std::vector<std::string> ProjectImageReferences(const HmiProjectModel& hmi);
// Each image reference standing for itself, as the model holds them: the table of a check that
// reads the document back, where only the reference's text matters.
std::unordered_map<std::string, std::string> UnchangedImageReferences(const std::vector<std::string>& references);
