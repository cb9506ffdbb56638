#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The GUI library's layout files, one per view, in the folder "config" of the data folder.
// A file is checked before the library may load it, at start-up as at every change of view.

std::filesystem::path EditorLayoutFile(const std::filesystem::path& data_folder);
std::filesystem::path RuntimeLayoutFile(const std::filesystem::path& data_folder);

// True when the text holds, inside a "[Window][" section, a "Size=w,h" line with both numbers
// in 1..1000000.
bool HasValidLayoutWindow(std::string_view text);

// The file's whole text when it is usable: an existing regular file (links followed) of
// 1 byte to 4 MiB that reads whole and has a valid window section.
std::optional<std::string> ReadUsableLayoutFile(const std::filesystem::path& file);

bool IsUsableLayoutFile(const std::filesystem::path& file);

// The layout of the active view, switched with the view (editor or runtime).
class LayoutSwitcher {
public:
    LayoutSwitcher(std::filesystem::path data_folder, bool editor);
    // The library keeps a pointer to the active file name: a switcher that goes before the GUI
    // context saves the layout itself and takes the name back.
    ~LayoutSwitcher();
    LayoutSwitcher(const LayoutSwitcher&) = delete;
    LayoutSwitcher& operator=(const LayoutSwitcher&) = delete;

    // Start-up: makes the start view's file the library's layout file. Answers whether it was
    // usable and loaded; an unusable file leaves an empty layout (the views start from the
    // recommended one) and is replaced when the library next saves. Needs a GUI context.
    bool ActivateStartLayout();

    // When the view differs from the active layout: saves the current layout (once the library
    // has finished a frame), activates the other view's file and logs INFO "HMI-Layout"
    // "layout_mode=editor" or "layout_mode=runtime". Answers
    // whether the layout changed.
    bool Follow(bool editor);

    bool editor_active() const { return editor_active_; }
    const std::string& active_file_utf8() const { return active_file_utf8_; }

private:
    std::filesystem::path FileOf(bool editor) const;
    bool Activate(bool editor);

    std::filesystem::path data_folder_;
    bool editor_active_;
    std::string active_file_utf8_;  // the library keeps a pointer to this text
};
