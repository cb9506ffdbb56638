// A project file from anywhere: the reader either builds a model or refuses with its message.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/project/project_model.h"
#include "model/project_io/project_file_reader.h"
#include "model/records/access_config.h"

namespace fs = std::filesystem;

namespace {

// The model without the application around it; no edit here needs a role.
class BareModel final : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return true; }
};

// The reader takes a path, so each input goes through one file in a private folder.
const fs::path& InputFile() {
    static const fs::path file = [] {
        std::string pattern = (fs::temp_directory_path() / "rididod-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        static const fs::path folder = pattern;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        return folder / "project.hmi";
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(InputFile(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    BareModel hmi;
    HmiAccessConfig access;
    std::string error;
    if (!ReadProjectFileInto(hmi, access, InputFile(), error) && error.empty()) std::abort();
    return 0;
}
