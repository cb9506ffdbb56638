#pragma once

#include <spawn.h>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

// What the posix_spawn callers of the platform layer share.
namespace hmi::platform {

// Owns the file actions of one start.
struct SpawnActions {
    SpawnActions() { ::posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // Runs the child in working_folder with no descriptor but the standard streams inherited: an
    // inherited descriptor would keep, for example, this process's instance lock alive in it.
    // handed_descriptor, when not -1, becomes the child's descriptor 3 and is kept.
    bool StartIn(const std::filesystem::path& working_folder, int handed_descriptor = -1);
    // The same handing several: the first becomes 3, the next 4, and so on; none may be one of the
    // numbers the descriptors are handed as.
    bool StartIn(const std::filesystem::path& working_folder, std::span<const int> handed);
    // The same in a held folder, given by its descriptor: no name is resolved on the way.
    bool StartInFolder(int working_folder, int handed_descriptor = -1);

    posix_spawn_file_actions_t actions;

private:
    bool HandAndCloseOthers(std::span<const int> handed);
};

// The program path followed by the arguments, as the texts of an argument vector.
class SpawnArgumentVector {
public:
    SpawnArgumentVector(const std::filesystem::path& program, const std::vector<std::string>& arguments);
    char* const* data() { return pointers_.data(); }

private:
    std::vector<std::string> texts_;
    std::vector<char*> pointers_;
};

}  // namespace hmi::platform
