/*
 * Copies a file in blocks of 1 MiB to a newly created one and reports success just when writing,
 * syncing and closing all worked.
 */
#include "model/storage/durable_copy.h"

#include <fstream>
#include <system_error>
#include <vector>

#include "platform/new_file.h"

bool CopyFileToNewDurably(const std::filesystem::path& source, const std::filesystem::path& destination,
                          unsigned permissions) {
    std::ifstream input(source, std::ios::binary);
    if (!input) return false;
    hmi::platform::NewFile output;
    // Returns before the clean-up below, so a file that already had this name is not removed.
    if (!output.Create(destination)) return false;
    bool copied = output.SetPermissions(permissions);
    std::vector<char> buffer(1 << 20);
    while (copied) {
        input.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize count = input.gcount();
        if (input.bad()) copied = false;
        if (count > 0 && !output.Write(buffer.data(), static_cast<std::size_t>(count))) copied = false;
        // The last, short read sets the fail state yet still delivers bytes, so they are written
        // before the loop ends.
        if (!input) break;
    }
    copied = copied && output.Sync() && output.Close();
    if (!copied) {
        // Needed when an earlier step failed and the chain above stopped before Close.
        output.Close();
        std::error_code ignored;
        std::filesystem::remove(destination, ignored);
    }
    return copied;
}
