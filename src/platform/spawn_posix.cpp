#include "platform/spawn_posix.h"

namespace {

constexpr int kFirstInheritedDescriptor = 3;

}  // namespace

bool hmi::platform::SpawnActions::StartIn(const std::filesystem::path& working_folder, int handed_descriptor) {
    return ::posix_spawn_file_actions_addchdir_np(&actions, working_folder.c_str()) == 0 &&
           HandAndCloseOthers(handed_descriptor);
}

bool hmi::platform::SpawnActions::StartInFolder(int working_folder, int handed_descriptor) {
    // The change of folder comes first: the folder's descriptor may be the one that 3 replaces.
    return ::posix_spawn_file_actions_addfchdir_np(&actions, working_folder) == 0 &&
           HandAndCloseOthers(handed_descriptor);
}

bool hmi::platform::SpawnActions::HandAndCloseOthers(int handed_descriptor) {
    int first_closed = kFirstInheritedDescriptor;
    if (handed_descriptor >= 0) {
        // dup2 onto itself would keep close-on-exec, so the descriptor is moved above 3 first.
        if (handed_descriptor == kFirstInheritedDescriptor) return false;
        if (::posix_spawn_file_actions_adddup2(&actions, handed_descriptor, kFirstInheritedDescriptor) != 0)
            return false;
        first_closed = kFirstInheritedDescriptor + 1;
    }
    return ::posix_spawn_file_actions_addclosefrom_np(&actions, first_closed) == 0;
}

hmi::platform::SpawnArgumentVector::SpawnArgumentVector(const std::filesystem::path& program,
                                                        const std::vector<std::string>& arguments) {
    texts_.reserve(arguments.size() + 1);
    texts_.push_back(program.string());
    texts_.insert(texts_.end(), arguments.begin(), arguments.end());
    pointers_.reserve(texts_.size() + 1);
    for (std::string& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
}
