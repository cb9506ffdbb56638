/*
 * Builds the manifest from the file name alone, so moving the project's folder leaves it
 * unchanged.
 */
#include "model/storage/history_manifest.h"

#include "model/storage/path_utf8.h"

std::string HistoryManifestText(const std::filesystem::path& project_file) {
    return "VURER project version\nsource=" + FileNameToUtf8(project_file.filename()) + "\n";
}
