// The model is the headless base: its sources include only the model's own headers, the
// platform layer and libraries that draw nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "file:line: #include ..." for every include the model may not have.
std::vector<std::string> ForbiddenIncludes(const fs::path& folder) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    static const std::regex allowed_quoted(R"(^(model|platform)/.+)");
    static const std::regex drawing(R"(^(imgui|GLFW/|backends/|imgui_impl_).*)", std::regex::icase);
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) continue;
            const std::string header = match[2];
            const bool refused =
                match[1] == "\"" ? !std::regex_match(header, allowed_quoted) : std::regex_match(header, drawing);
            if (refused) {
                found.push_back(fs::relative(entry.path(), folder).string() + ":" + std::to_string(number) + ": " +
                                line);
            }
        }
    }
    return found;
}

TEST(ModelIncludes, OnlyModelPlatformAndNonDrawingLibraries) {
    const fs::path model = fs::path(RIDIDOD_SOURCE_DIR) / "src" / "model";
    ASSERT_TRUE(fs::is_directory(model));
    const std::vector<std::string> found = ForbiddenIncludes(model);
    std::string listing;
    for (const std::string& line : found) listing += line + "\n";
    EXPECT_TRUE(found.empty()) << listing;
}

TEST(ModelIncludes, TheRuleSeesEveryKindOfForbiddenInclude) {
    const fs::path folder = fs::temp_directory_path() / ("rididod-model-includes-" + std::to_string(::getpid()));
    fs::create_directories(folder / "nested");
    std::ofstream(folder / "nested" / "a.cpp") << "#include \"app/runtime_hmi.h\"\n#include \"model/x.h\"\n"
                                                  "#include <imgui.h>\n#include <vector>\n";
    std::ofstream(folder / "b.h") << "  #  include \"display/svg.h\"\n#include <GLFW/glfw3.h>\n"
                                     "#include \"platform/ini_store.h\"\n#include <nlohmann/json.hpp>\n";
    std::ofstream(folder / "notes.txt") << "#include \"shell/x.h\"\n";
    const std::vector<std::string> found = ForbiddenIncludes(folder);
    fs::remove_all(folder);
    EXPECT_EQ(found.size(), 4u);
}

}  // namespace
