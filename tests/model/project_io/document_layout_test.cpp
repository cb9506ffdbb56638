/*
 * Saves projects through the model, then judges the written JSON with a separate Python process,
 * so the C++ reader never vouches for its own writer. Data runs from a new model through SaveTo
 * into a scratch file, then to the checker, whose exit code and merged output come back as a
 * CheckerResult. Some tests also parse the file directly to pin counts and signed colours.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "model/project_io/project_file_test_support.h"
#include "model/project_io/rich_project.h"
#include "support/test_programs.h"

namespace {

// The -1 stands when the pipe could not be opened or the checker did not exit normally, so it
// matches neither the 0 nor the 1 the tests expect.
struct CheckerResult {
    int exit_code = -1;
    std::string output;
};

// Runs the independent Python reader on a file.
CheckerResult RunChecker(const std::filesystem::path& file) {
    // popen captures standard output only, so 2>&1 brings Python tracebacks into the output that
    // failing assertions print.
    const std::string command = std::string("/usr/bin/python3 ") + RIDIDOD_SOURCE_DIR +
                                "/tools/check_project_json.py '" + file.string() + "' 2>&1";
    CheckerResult result;
    FILE* pipe = ::popen(MarkedCommand(command).c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    while (std::fgets(buffer, sizeof(buffer), pipe) != nullptr) result.output += buffer;
    // pclose returns a wait status, not an exit code; WEXITSTATUS has meaning only after WIFEXITED
    // holds.
    const int status = ::pclose(pipe);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(DocumentLayout, IndependentReaderAcceptsEverySavedKindOfRecord) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    AddEverything(*hmi);
    ASSERT_EQ(SaveTo(*hmi, folder / "all.hmi"), "");
    const CheckerResult result = RunChecker(folder / "all.hmi");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    // Standard error is merged in, so even a warning printed beside a zero exit code fails this.
    EXPECT_EQ(result.output, "ok\n");
}

// The checker is only worth something if it notices a bent layout.
TEST(DocumentLayout, IndependentReaderRefusesReorderedKeysAndUnsignedColours) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    ASSERT_EQ(SaveTo(*hmi, folder / "p.hmi"), "");
    const std::string text = ReadText(folder / "p.hmi");

    nlohmann::ordered_json reordered = nlohmann::ordered_json::parse(text);
    nlohmann::ordered_json& widget = reordered["widgets"][0];
    // The copy must precede the erase. An ordered_json appends a new key at the end, so the widget
    // keeps the same content and only the place of "name" changes.
    const auto name = widget["name"];
    widget.erase("name");
    widget["name"] = name;
    WriteText(folder / "reordered.hmi", reordered.dump());
    const CheckerResult moved = RunChecker(folder / "reordered.hmi");
    EXPECT_EQ(moved.exit_code, 1) << moved.output;
    EXPECT_NE(moved.output.find("widgets[0]: keys"), std::string::npos) << moved.output;

    nlohmann::ordered_json unsigned_colour = nlohmann::ordered_json::parse(text);
    // The same 32 bits as a signed colour would read -15722205; the unsigned literal is written to
    // the file as 4279245091.
    unsigned_colour["pages"][0]["background"] = 0xff101923u;
    WriteText(folder / "unsigned.hmi", unsigned_colour.dump());
    const CheckerResult colour = RunChecker(folder / "unsigned.hmi");
    EXPECT_EQ(colour.exit_code, 1) << colour.output;
    EXPECT_NE(colour.output.find("pages[0].background"), std::string::npos) << colour.output;
}

TEST(DocumentLayout, BlankProjectHoldsEveryTopLevelKeyWithColoursSigned) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    ASSERT_EQ(SaveTo(*hmi, folder / "blank.hmi"), "");
    const CheckerResult result = RunChecker(folder / "blank.hmi");
    EXPECT_EQ(result.exit_code, 0) << result.output;

    const auto document = nlohmann::ordered_json::parse(ReadText(folder / "blank.hmi"));
    // Adding or dropping a top-level key in the writer changes this count.
    EXPECT_EQ(document.size(), 26u);
    EXPECT_EQ(document["version"], 3);
    EXPECT_TRUE(document["widgets"].empty());
    EXPECT_TRUE(document["devices"].empty());
    // Must be an ASSERT, since indexing a const JSON array past its end is undefined.
    ASSERT_EQ(document["favorite_colors"].size(), 20u);
    EXPECT_EQ(document["favorite_colors"][0], -1);  // 0xffffffff
    // The cast turns 4281616734 into -13350562; without it the comparison would be with the
    // positive number and fail.
    EXPECT_EQ(document["favorite_colors"][19], static_cast<std::int32_t>(0xff34495eu));
}

TEST(DocumentLayout, EveryWidgetStoresSixteenStates) {
    ScratchFolder folder;
    auto hmi = NewFileModel();
    hmi->CreateSampleProject();
    ASSERT_EQ(SaveTo(*hmi, folder / "p.hmi"), "");
    const auto document = nlohmann::ordered_json::parse(ReadText(folder / "p.hmi"));
    // With no widgets the loop below would pass without checking anything.
    ASSERT_FALSE(document["widgets"].empty());
    for (const auto& widget : document["widgets"]) {
        EXPECT_EQ(widget["states"].size(), 16u) << widget["name"];
    }
}

}  // namespace
