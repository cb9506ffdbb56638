#include "platform/write_probe.h"

#include "platform/new_file.h"

#include <unistd.h>

namespace hmi::platform {

bool ProbeCreateFile(const std::filesystem::path& file) {
    NewFile probe;
    if (!probe.Create(file)) {
        return false;
    }
    // The name must not outlive the probe: remove it while the file is still open.
    ::unlink(file.c_str());
    probe.Close();
    return true;
}

}  // namespace hmi::platform
