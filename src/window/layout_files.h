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

// The layout of the active view, switched with the view (editor or runtime). The library never
// reads or writes a file itself: each layout is read as the user's own settings file and written by
// the switcher, 0600 whatever the umask, when the library asks for it to be saved.
class LayoutSwitcher {
public:
    LayoutSwitcher(std::filesystem::path data_folder, bool editor);
    // Saves the layout when the GUI context is still there (once the library has finished a frame).
    ~LayoutSwitcher();
    LayoutSwitcher(const LayoutSwitcher&) = delete;
    LayoutSwitcher& operator=(const LayoutSwitcher&) = delete;

    // Start-up: loads the start view's file into the library. Answers whether it was usable and
    // loaded; an unusable file leaves an empty layout (the views start from the recommended one)
    // and is replaced at the next save. Needs a GUI context.
    bool ActivateStartLayout();

    // When the view differs from the active layout: saves the current layout (once the library
    // has finished a frame), loads the other view's file and logs INFO "HMI-Layout"
    // "layout_mode=editor" or "layout_mode=runtime". Answers
    // whether the layout changed.
    bool Follow(bool editor);

    // Writes the active layout when the library asks for it (its settings changed a while ago).
    void SaveWhenWanted();

    // Writes the active layout now, once the library has finished a frame: before the GUI context
    // goes, which would otherwise take the last changes with it.
    void Save();

    bool editor_active() const { return editor_active_; }
    const std::filesystem::path& active_file() const { return active_file_; }

private:
    std::filesystem::path FileOf(bool editor) const;
    bool Activate(bool editor);

    std::filesystem::path data_folder_;
    bool editor_active_;
    std::filesystem::path active_file_;
};
