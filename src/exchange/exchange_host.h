#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class HmiProjectModel;
struct HmiWidget;
struct ImVec2;

namespace hmi {

// What the component library and component files ask of the rest of the program.
class ExchangeHost {
public:
    virtual ~ExchangeHost() = default;

    // A whole project of its own read from `file` by the program's project open (with its
    // communication switched off first when asked); null with the reason in `message`.
    virtual std::unique_ptr<HmiProjectModel> OpenProjectAside(const std::filesystem::path& file, bool communication_off,
                                                              std::string& message) = 0;

    // The designer's selection, what a component is made of, and the selection of what was just
    // inserted (the last one becomes the primary widget).
    virtual std::vector<int> SelectedWidgetIds() const = 0;
    virtual void SelectInsertedWidgets(const std::vector<int>& widget_ids) = 0;
    // Where the designer's last click left the insert position, in design pixels.
    virtual ImVec2 DesignerInsertPosition() const = 0;
    // A library entry being dragged replaces any palette choice waiting for the canvas.
    virtual void DropPaletteChoice() = 0;
    // The hidden read and write tags of an inserted direct-address widget.
    virtual void SyncDirectAddressTags(HmiWidget& widget) = 0;

    // The library window's preview: the component file opened as a project of its own, offline,
    // kept (also when the open failed) until replaced or cleared; its pictures load as ours do.
    virtual bool OpenComponentPreview(const std::filesystem::path& file, std::string& message) = 0;
    virtual const HmiProjectModel* ComponentPreview() const = 0;
    virtual void ClearComponentPreview() = 0;
    // A picture of the preview drawn into min..max, its outline and reason when it has none.
    virtual void DrawPreviewImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max) = 0;

    // Host dialogs: a component file to save or open (empty when cancelled or none), a folder
    // opened in the desktop's file manager (false when it could not be), a warning box.
    virtual std::filesystem::path ChooseComponentFile(bool save) = 0;
    virtual bool OpenFolder(const std::filesystem::path& folder) = 0;
    virtual void ShowWarning(const std::string& text, const std::string& caption) = 0;
};

}  // namespace hmi
