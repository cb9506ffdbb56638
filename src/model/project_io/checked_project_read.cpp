#include "model/project_io/checked_project_read.h"

#include <exception>

#include "model/project_io/project_checks.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/unreadable_project.h"
#include "model/project_io/visual_master_validation.h"

bool ReadCheckedProjectFile(HmiProjectModel& model, HmiAccessConfig& access, const std::filesystem::path& file,
                            std::string& error) {
    try {
        return ReadProjectFileInto(model, access, file, error) && ValidateVisualMasters(model, error) &&
               CheckProjectRecords(model, error);
    } catch (const std::exception& fault) {
        // As with the reader: a failure without a message of its own is an unreadable file.
        error = UnreadableProjectMessage(fault);
        return false;
    }
}
