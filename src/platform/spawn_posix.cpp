/*
 * Fills the file actions and argument vector that posix_spawn takes. Each start call queues the
 * change of folder, then the descriptor moves, then the closing; the child carries them out in
 * that order, and this process's own folder and descriptors stay as they are. False means that an
 * action could not be queued or a handed number was refused; the actions may then be half filled
 * and must not be used for a start.
 */
#include "platform/spawn_posix.h"

namespace {

constexpr int kFirstInheritedDescriptor = 3;

}  // namespace

bool hmi::platform::SpawnActions::StartIn(const std::filesystem::path& working_folder, int handed_descriptor) {
    return StartIn(working_folder, std::span<const int>(&handed_descriptor, handed_descriptor < 0 ? 0 : 1));
}

bool hmi::platform::SpawnActions::StartIn(const std::filesystem::path& working_folder, std::span<const int> handed) {
    return ::posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str()) == 0 && HandAndCloseOthers(handed);
}

bool hmi::platform::SpawnActions::StartInFolder(int working_folder, int handed_descriptor) {
    // The change of folder comes first: the folder's descriptor may be the one that 3 replaces.
    return ::posix_spawn_file_actions_addfchdir_np(&actions, working_folder) == 0 &&
           HandAndCloseOthers(std::span<const int>(&handed_descriptor, handed_descriptor < 0 ? 0 : 1));
}

bool hmi::platform::SpawnActions::HandAndCloseOthers(std::span<const int> handed) {
    // Two handed descriptors become 3 and 4, so closing starts at 5; with none it starts at 3.
    const int first_closed = kFirstInheritedDescriptor + static_cast<int>(handed.size());
    for (std::size_t i = 0; i < handed.size(); ++i) {
        // dup2 onto itself would keep close-on-exec, and one handed earlier could overwrite a
        // later one: each must lie above the handed range.
        if (handed[i] >= kFirstInheritedDescriptor && handed[i] < first_closed) return false;
        if (::posix_spawn_file_actions_adddup2(&actions, handed[i], kFirstInheritedDescriptor + static_cast<int>(i)) !=
            0)
            return false;
    }
    // Queued last, since closing earlier would take away the sources that the dup2 actions copy
    // from.
    return ::posix_spawn_file_actions_addclosefrom_np(&actions, first_closed) == 0;
}

hmi::platform::SpawnArgumentVector::SpawnArgumentVector(const std::filesystem::path& program,
                                                        const std::vector<std::string>& arguments) {
    texts_.reserve(arguments.size() + 1);
    texts_.push_back(program.string());
    texts_.insert(texts_.end(), arguments.begin(), arguments.end());
    pointers_.reserve(texts_.size() + 1);
    // The pointers lead into the strings' own buffers, so texts_ must be complete before the first
    // is taken.
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}
