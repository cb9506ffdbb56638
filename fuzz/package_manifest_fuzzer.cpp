// A manifest or a tar listing from another machine: the readers either accept it or refuse it
// with their message, and never read outside the package folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "exchange/package_import.h"
#include "exchange/package_manifest.h"

namespace fs = std::filesystem;

namespace {

// A package folder with a project and one image, made once; each input replaces its manifest.
const fs::path& PackageFolder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "rididod-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        static const fs::path made = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(made, ignored);
        });
        std::ofstream(made / "project.hmi", std::ios::binary) << "{}";
        fs::create_directory(made / "project.assets");
        std::ofstream(made / "project.assets" / "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855.png");
        return made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const fs::path& folder = PackageFolder();
    // The first byte chooses the reader; the rest is the file it reads.
    const bool listing = (data[0] & 1) != 0;
    const fs::path file = listing ? folder / "listing" : folder / "manifest.sha256";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    std::string message;
    const bool accepted = listing ? hmi::exchange::CheckPackageListing(file, message)
                                  : hmi::exchange::VerifyPackageManifest(folder, message);
    // A refusal always says why.
    if (!accepted && message.empty()) std::abort();
    fs::remove(file);
    return 0;
}
