#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>

#include "model/storage/backup_policy.h"

class HmiProjectModel;
struct HmiAccessConfig;

// Writes the model of `hmi` with its access configuration to `target`: masters checked, the
// document read back with the reader's rules (a document that would not open again is refused,
// naming the record at fault, before anything is written), a history version of the old file
// kept (when the policy says so), images stored in the asset folder, then the document written
// to a temporary file beside `target` with the old file's permission bits, forced to disk and
// moved over it. The old file is
// replaced whole or not at all. False with a Chinese message in `error`; the model is never
// changed. On success `stored_references`, when given, maps each image reference of the model to
// the one the file now holds.
bool SaveProjectFile(const HmiProjectModel& hmi, const HmiAccessConfig& access, const std::filesystem::path& target,
                     std::string& error, const HmiBackupPolicy& backup,
                     std::unordered_map<std::string, std::string>* stored_references = nullptr);
