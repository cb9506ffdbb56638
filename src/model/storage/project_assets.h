#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

// Copies every referenced image into the asset folder beside `project_file` under the SHA-256 of
// its bytes and its lower-cased extension, write-once, and fills `rewrites` with the reference to
// store for each model reference ("" maps to ""). Relative references are resolved against
// `base_folder`. False with `message` set when an image is refused; file-system failures, an
// invalid UTF-8 reference and a rejected SVG leave as exceptions.
bool SyncProjectAssets(const std::vector<std::string>& references, const std::filesystem::path& base_folder,
                       const std::filesystem::path& project_file,
                       std::unordered_map<std::string, std::string>& rewrites, std::string& message);
