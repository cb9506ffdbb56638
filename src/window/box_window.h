#pragma once

#include <filesystem>
#include <memory>
#include <string>

class GraphicsDevice;
struct ImGuiContext;

// A small window of a program's own for its message boxes and choosers where it has no main window
// (the launcher, a second start), opened at the first use with the workbench's appearance.
class BoxWindow {
public:
    BoxWindow(std::filesystem::path data_folder, std::string title, std::string class_name);
    ~BoxWindow();
    BoxWindow(const BoxWindow&) = delete;
    BoxWindow& operator=(const BoxWindow&) = delete;

    // The window's device, opened at the first call; null when no window can be opened.
    GraphicsDevice* Open();

private:
    std::filesystem::path data_folder_;
    std::string title_;
    std::string class_name_;
    std::unique_ptr<GraphicsDevice> device_;
    ImGuiContext* gui_ = nullptr;
    bool failed_ = false;
};
