#include "shell/entry/instance_files.h"

#include <string>

std::string_view InstanceName(bool editor) { return editor ? "AI.Rididod.Editor" : "AI.Rididod.Runtime"; }

std::filesystem::path InstanceLockFile(const std::filesystem::path& runtime_folder, bool editor) {
    return runtime_folder / (std::string(InstanceName(editor)) + ".lock");
}

std::filesystem::path InstanceSocketFile(const std::filesystem::path& runtime_folder, bool editor) {
    return runtime_folder / (std::string(InstanceName(editor)) + ".sock");
}
