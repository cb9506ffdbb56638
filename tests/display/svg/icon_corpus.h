#pragma once

// The SVG files of the npm icon sets that tools/install-peers.sh installs into the peers folder:
// real drawings that no one here wrote, for the SVG tests and benchmarks.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace icon_corpus {

inline const std::filesystem::path kModules = std::filesystem::path(RIDIDOD_SOURCE_DIR) / "tools/peers/node_modules";
inline const std::filesystem::path kResvgScript =
    std::filesystem::path(RIDIDOD_SOURCE_DIR) / "tools/peers/resvg/alpha_masks.mjs";

struct IconSet {
    const char* name;
    const char* folder;  // below kModules
};

inline constexpr IconSet kSets[] = {
    {"@mdi/svg", "@mdi/svg/svg"},
    {"bootstrap-icons", "bootstrap-icons/icons"},
    {"feather-icons", "feather-icons/dist/icons"},
    {"lucide-static", "lucide-static/icons"},
    {"@tabler/icons", "@tabler/icons/icons"},
    {"heroicons", "heroicons"},
    {"@fortawesome/fontawesome-free", "@fortawesome/fontawesome-free/svgs"},
    {"@primer/octicons", "@primer/octicons/build/svg"},
    {"simple-icons", "simple-icons/icons"},
    {"remixicon", "remixicon/icons"},
    {"ionicons", "ionicons/dist/svg"},
};

// The set's .svg files in path order; empty when the set is not installed.
inline std::vector<std::filesystem::path> Files(const IconSet& set) {
    std::vector<std::filesystem::path> paths;
    const std::filesystem::path folder = kModules / set.folder;
    if (!std::filesystem::is_directory(folder)) return paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == ".svg") paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace icon_corpus
