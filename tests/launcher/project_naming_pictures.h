#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/project/project_model_test_support.h"
#include "model/project_io/project_document_writer.h"
#include "model/records/access_config.h"
#include "model/storage/image_reference.h"

// A project file naming `references` as its pictures, written as the program writes a file
// whose references are kept as they stand (a user may edit them by hand).
inline void WriteProjectNamingPictures(const std::filesystem::path& file, const std::vector<std::string>& references) {
    TestProjectModel model;
    for (const std::string& reference : references) {
        HmiWidget picture;
        picture.id = model.next_widget_id++;
        picture.page_id = model.current_page_id;
        picture.type = kHmiWidgetImage;
        picture.image_path = reference;
        model.widgets.push_back(picture);
    }
    const auto table = UnchangedImageReferences(ProjectImageReferences(model));
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << ProjectDocumentText(ProjectDocumentWriter(model, HmiAccessConfig{}, table));
}
