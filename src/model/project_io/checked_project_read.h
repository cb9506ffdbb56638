#pragma once

#include <filesystem>
#include <string>

class HmiProjectModel;
struct HmiAccessConfig;

// What an open takes from a file: the file read into `model` and `access` (both freshly
// constructed) by ReadProjectFileInto, then the visual masters validated and the records checked.
// False with the message for the user; both are then partly filled and must be discarded. Never throws: a failure
// without a message of its own reads "组态文件格式无效或读取失败" followed by the reader's reason.
bool ReadCheckedProjectFile(HmiProjectModel& model, HmiAccessConfig& access, const std::filesystem::path& file,
                            std::string& error);
