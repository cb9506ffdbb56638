/*
 * Opens its window lazily: the constructor only stores its arguments, Open creates the device and
 * then the ImGui context, and the destructor takes down what Open completed. The context pointer
 * doubles as the sign that a window is open.
 */
#include "window/box_window.h"

#include <imgui.h>

#include "window/appearance_settings.h"
#include "window/graphics_device.h"
#include "window/interface_font.h"
#include "window/string_input.h"
#include "window/theme_style.h"

BoxWindow::BoxWindow(std::filesystem::path data_folder, std::string title, std::string class_name)
    : data_folder_(std::move(data_folder)), title_(std::move(title)), class_name_(std::move(class_name)) {}

BoxWindow::~BoxWindow() {
    if (gui_ == nullptr) return;
    device_->ShutdownGui();
    ImGui::DestroyContext(gui_);
}

GraphicsDevice* BoxWindow::Open() {
    if (gui_ != nullptr) return device_.get();
    if (failed_) return nullptr;
    device_ = std::make_unique<GraphicsDevice>();
    WindowOptions window;
    window.title = title_;
    window.class_name = class_name_;
    window.rect = {120, 80, 820, 580};
    window.texture_thread = false;  // its boxes show no pictures
    if (!device_->Create(window)) {
        // The failure is remembered, so later calls return null without trying again.
        failed_ = true;
        return nullptr;
    }
    gui_ = ImGui::CreateContext();
    ForgetLeftFieldHistories(gui_);
    // A null name keeps ImGui from storing its window layout in a file.
    ImGui::GetIO().IniFilename = nullptr;
    LoadAppearanceSettings(data_folder_);
    ApplyThemeStyle();
    LoadInterfaceFont();
    device_->InitGui();
    return device_.get();
}
