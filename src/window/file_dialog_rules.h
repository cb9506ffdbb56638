#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// What the file and folder choosers show and accept, apart from drawing.

// A path's bytes as the chooser shows them, and a typed or listed name as a path: unchecked, as
// the chooser shows whatever names the file system holds.
std::string Utf8Of(const std::filesystem::path& path);
std::filesystem::path PathOfUtf8(std::string_view text);
// False, not an error, when the path is missing or cannot be read.
bool IsDirectory(const std::filesystem::path& path);

struct FileDialogFilter {
    std::string label;
    std::vector<std::string> patterns;  // "*.png", "*.hmi.json"; matched without regard to ASCII case
    std::string default_extension;      // without the dot; empty: none
};

// Packages take precedence over images; otherwise projects.
FileDialogFilter FileFilterFor(bool images, bool package);
// Vector drawings for the editable SVG import, and nothing else.
FileDialogFilter SvgFileFilter();

bool MatchesFilter(const FileDialogFilter& filter, std::string_view file_name);

struct FolderEntries {
    std::vector<std::string> folders;  // names, sorted
    std::vector<std::string> files;    // names that match the filter, sorted
};

// The visible entries of a folder (names starting with "." are hidden); files only when a
// filter is given. Unreadable entries are left out; an unreadable folder gives nothing.
FolderEntries ListFolderEntries(const std::filesystem::path& folder, const FileDialogFilter* filter);

enum class FileChoiceStatus {
    accepted,
    confirm_overwrite,  // save over an existing file: ask first
    name_taken,         // save a new file under a name that exists: never replaced
    empty_name,
    folder_missing,
    file_missing,  // open: no such file
    is_folder,     // the name is a folder: the chooser enters it
};

struct FileChoice {
    FileChoiceStatus status = FileChoiceStatus::empty_name;
    std::filesystem::path path;
};

// Resolves the typed name (relative to the folder, or absolute). Saving adds the default
// extension to a name that matches no pattern of the filter; opening tries the name with the
// default extension when the typed one does not exist. A save that may not replace (report files)
// refuses an existing name at once instead of asking.
FileChoice ResolveFileChoice(const std::filesystem::path& folder, std::string_view typed_name, bool save,
                             const FileDialogFilter& filter, bool may_replace = true);

// The message the chooser shows for a refused choice, in the program's language.
std::string FileChoiceMessage(const FileChoice& choice);
