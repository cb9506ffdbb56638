/*
 * Builds the names of the lock and socket files through which instances of one program find each
 * other. Both come from InstanceFile, which joins the mode's name, a hash of the program folder
 * and a suffix, so the two files of one mode differ only in their ending.
 */
#include "shell/entry/instance_files.h"

#include <cstdint>
#include <cstdio>

std::string_view InstanceName(bool editor) { return editor ? "AI.Rididod.Editor" : "AI.Rididod.Runtime"; }

std::string ProgramIdentity(const std::filesystem::path& program_folder) {
    // FNV-1a: the same on every build, so the launcher and the Rididod beside it always agree.
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char byte : program_folder.native()) {
        // The cast keeps bytes of 0x80 and above, as in non-ASCII folder names, from being
        // sign-extended into the upper bits where char is signed, which would change the hash.
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3u;
    }
    // Sixteen hexadecimal digits and the terminating zero; leading zeros are kept, so the length
    // is constant. The path's bytes are hashed as spelled, so two spellings of one folder give
    // different names.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

namespace {

std::filesystem::path InstanceFile(const std::filesystem::path& runtime_folder, bool editor,
                                   const std::filesystem::path& program_folder, const char* suffix) {
    return runtime_folder / (std::string(InstanceName(editor)) + "." + ProgramIdentity(program_folder) + suffix);
}

}  // namespace

std::filesystem::path InstanceLockFile(const std::filesystem::path& runtime_folder, bool editor,
                                       const std::filesystem::path& program_folder) {
    return InstanceFile(runtime_folder, editor, program_folder, ".lock");
}

std::filesystem::path InstanceSocketFile(const std::filesystem::path& runtime_folder, bool editor,
                                         const std::filesystem::path& program_folder) {
    return InstanceFile(runtime_folder, editor, program_folder, ".sock");
}
