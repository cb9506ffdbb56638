/*
 * Pins down the rules behind a file chooser as plain function calls, with a temporary folder
 * standing in for the user's disk. A filter picked from two flags decides which names match, which
 * folder entries are listed and which extension a typed name receives. Resolving a typed name
 * against a folder then yields a status and a path, and for some statuses a message. Saving,
 * saving without replacement and opening go through the same call and differ only in its flags.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "window/file_dialog_rules.h"

namespace {

namespace fs = std::filesystem;

// The second flag wins whatever the first says, the first counts only without it, and neither one
// set gives the project filter.
TEST(FileDialogFilter, PackageTakesPrecedenceThenImagesThenProjects) {
    EXPECT_EQ(FileFilterFor(true, true).label, "HMI迁移包 (*.zip)");
    EXPECT_EQ(FileFilterFor(false, true).default_extension, "zip");
    EXPECT_EQ(FileFilterFor(true, false).label, "图片 (*.png;*.jpg;*.jpeg;*.bmp;*.svg)");
    // Images have no default extension, so a name typed while saving one stays as it is: "logo" is
    // not completed below.
    EXPECT_EQ(FileFilterFor(true, false).default_extension, "");
    EXPECT_EQ(FileFilterFor(false, false).label, "HMI工程 (*.hmi;*.hmi.json)");
    EXPECT_EQ(FileFilterFor(false, false).default_extension, "hmi");
}

TEST(FileDialogFilter, MatchesExtensionsWithoutRegardToCase) {
    const FileDialogFilter projects = FileFilterFor(false, false);
    const FileDialogFilter images = FileFilterFor(true, false);
    EXPECT_TRUE(MatchesFilter(projects, "line.hmi"));
    EXPECT_TRUE(MatchesFilter(projects, "line.HMI"));
    EXPECT_TRUE(MatchesFilter(projects, "line.hmi.json"));
    // The plain .json ending is not enough; only the double ending .hmi.json counts as a project.
    EXPECT_FALSE(MatchesFilter(projects, "line.json"));
    EXPECT_FALSE(MatchesFilter(projects, "line.hmi.bak"));
    // A name that is nothing but the extension has no stem and does not match.
    EXPECT_FALSE(MatchesFilter(projects, ".hmi"));
    EXPECT_TRUE(MatchesFilter(images, "logo.SVG"));
    EXPECT_TRUE(MatchesFilter(images, "photo.jpeg"));
    EXPECT_FALSE(MatchesFilter(images, "photo.gif"));
    const FileDialogFilter drawings = SvgFileFilter();
    EXPECT_TRUE(MatchesFilter(drawings, "valve.SVG"));
    for (const char* raster : {"valve.png", "valve.jpg", "valve.bmp"})
        EXPECT_FALSE(MatchesFilter(drawings, raster)) << "the editable import reads vector drawings only";
}

TEST(FileDialogFilter, ListsVisibleFoldersAndMatchingFilesSorted) {
    NamedTestFolder temp;
    temp.Touch("b.hmi");
    temp.Touch("a.hmi.json");
    temp.Touch("notes.txt");
    temp.Touch(".hidden.hmi");
    // A file inside makes the folder exist; the x itself must not be listed, as only direct
    // entries count.
    temp.Touch("zeta/x");
    temp.Touch("alpha/x");
    temp.Touch(".git/x");
    const FileDialogFilter projects = FileFilterFor(false, false);
    const FolderEntries entries = ListFolderEntries(temp.path(), &projects);
    EXPECT_EQ(entries.folders, (std::vector<std::string>{"alpha", "zeta"}));
    EXPECT_EQ(entries.files, (std::vector<std::string>{"a.hmi.json", "b.hmi"}));
    // Without a filter the listing holds no files, which suits choosing a folder; a missing folder
    // gives an empty listing instead of an exception.
    EXPECT_TRUE(ListFolderEntries(temp.path(), nullptr).files.empty());
    EXPECT_TRUE(ListFolderEntries(temp.path() / "missing", &projects).folders.empty());
}

TEST(FileChoice, SavingAddsTheDefaultExtensionAndAsksBeforeReplacing) {
    NamedTestFolder temp;
    temp.Touch("line.hmi");
    temp.Touch("sub/keep.txt");
    const FileDialogFilter projects = FileFilterFor(false, false);
    const FileDialogFilter packages = FileFilterFor(false, true);
    const FileDialogFilter images = FileFilterFor(true, false);
    // Named here because the case table keeps only its c_str(), which must stay valid through the
    // loop.
    const std::string absolute = (temp.path() / "sub" / "abs").string();
    struct Case {
        const FileDialogFilter* filter;
        const char* typed;
        FileChoiceStatus status;
        fs::path path;
    };
    // The extension is added before the existence check, so "line" meets line.hmi and asks.
    // "plant.json" matches no project pattern and becomes plant.json.hmi. An existing folder and a
    // missing parent are reported with the path as typed, without an extension, and an absolute
    // name ignores the current folder.
    const Case cases[] = {
        {&projects, "plant", FileChoiceStatus::accepted, temp.path() / "plant.hmi"},
        {&projects, "plant.HMI", FileChoiceStatus::accepted, temp.path() / "plant.HMI"},
        {&projects, "plant.hmi.json", FileChoiceStatus::accepted, temp.path() / "plant.hmi.json"},
        {&projects, "plant.json", FileChoiceStatus::accepted, temp.path() / "plant.json.hmi"},
        {&projects, "line", FileChoiceStatus::confirm_overwrite, temp.path() / "line.hmi"},
        {&projects, "line.hmi", FileChoiceStatus::confirm_overwrite, temp.path() / "line.hmi"},
        {&packages, "export", FileChoiceStatus::accepted, temp.path() / "export.zip"},
        {&images, "logo", FileChoiceStatus::accepted, temp.path() / "logo"},
        {&projects, "sub", FileChoiceStatus::is_folder, temp.path() / "sub"},
        {&projects, "  ", FileChoiceStatus::empty_name, {}},
        {&projects, "nowhere/plant", FileChoiceStatus::folder_missing, temp.path() / "nowhere/plant"},
        {&projects, absolute.c_str(), FileChoiceStatus::accepted, temp.path() / "sub" / "abs.hmi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        const FileChoice choice = ResolveFileChoice(temp.path(), c.typed, true, *c.filter);
        EXPECT_EQ(choice.status, c.status);
        // A blank name leads to no path, so only its status is checked.
        if (c.status != FileChoiceStatus::empty_name) {
            EXPECT_EQ(choice.path, c.path);
        }
    }
}

TEST(FileChoice, ReportFilesRefuseAnExistingNameAtOnce) {
    NamedTestFolder temp;
    temp.Touch("报表.csv");
    const FileDialogFilter reports{"CSV表格", {"*.csv"}, "csv"};
    for (const char* typed : {"报表", "报表.csv"}) {
        SCOPED_TRACE(typed);
        // The last argument, left out in the saving test above, turns the question about replacing
        // into a refusal. Both spellings end at the same existing file, since "报表" gains .csv
        // first.
        const FileChoice taken = ResolveFileChoice(temp.path(), typed, true, reports, false);
        EXPECT_EQ(taken.status, FileChoiceStatus::name_taken);
        const std::string message = FileChoiceMessage(taken);
        EXPECT_NE(message.find("已存在，不会被替换"), std::string::npos) << message;
        EXPECT_EQ(message.find("要替换它吗"), std::string::npos) << "no offer to overwrite";
    }
    EXPECT_EQ(ResolveFileChoice(temp.path(), "新报表", true, reports, false).status, FileChoiceStatus::accepted);
}

TEST(FileChoice, OpeningNeedsAnExistingFile) {
    NamedTestFolder temp;
    temp.Touch("line.hmi");
    const FileDialogFilter projects = FileFilterFor(false, false);
    const FileChoice exact = ResolveFileChoice(temp.path(), "line.hmi", false, projects);
    EXPECT_EQ(exact.status, FileChoiceStatus::accepted);
    // Opening completes the name too: no file is called "line", so line.hmi is found and returned.
    const FileChoice without_extension = ResolveFileChoice(temp.path(), "line", false, projects);
    EXPECT_EQ(without_extension.status, FileChoiceStatus::accepted);
    EXPECT_EQ(without_extension.path, temp.path() / "line.hmi");
    const FileChoice missing = ResolveFileChoice(temp.path(), "other.hmi", false, projects);
    EXPECT_EQ(missing.status, FileChoiceStatus::file_missing);
    EXPECT_NE(FileChoiceMessage(missing).find("other.hmi"), std::string::npos);
    // An accepted choice has nothing to tell the user, so its message is empty.
    EXPECT_EQ(FileChoiceMessage(exact), "");
}

}  // namespace
