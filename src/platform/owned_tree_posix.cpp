#include "platform/owned_tree.h"

#include <fstream>
#include <string>

namespace hmi::platform {

namespace {

unsigned CurrentUmask() {
    // Read, not set: setting it to learn it would change it for every thread meanwhile.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    // Unknown (no /proc): closed to everyone else rather than more open than the user wants.
    return 077;
}

}  // namespace

unsigned ProjectFileMode() { return 0644 & ~CurrentUmask(); }

// Never open to the group's or others' writes, whatever the umask allows: the picture and project
// read rules refuse a folder anyone else may change, in a team folder too.
unsigned ProjectFolderMode() { return 0755 & ~CurrentUmask(); }

}  // namespace hmi::platform
