/*
 * Forwards saving, opening and reading a project file to the free functions of project_io, passing
 * this object as the model and handing back their result, with `error` filled in by them.
 */
#include "model/app/runtime_hmi.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/project_opener.h"
#include "model/project_io/project_saver.h"

bool RuntimeHmi::SaveProject(const std::filesystem::path& target, std::string& error,
                             const HmiBackupPolicy& backup) {
  return SaveProjectFile(*this, target, error, backup);
}

bool RuntimeHmi::OpenProject(const std::filesystem::path& file, std::string& error) {
  return OpenProjectFile(*this, file, error);
}

bool RuntimeHmi::ReadProjectFile(const std::filesystem::path& file, std::string& error) {
  return ReadProjectFileInto(*this, file, error);
}
