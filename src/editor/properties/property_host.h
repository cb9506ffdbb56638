#pragma once

#include <filesystem>
#include <string>

struct HmiDevice;
struct HmiImage;
struct HmiTag;
struct HmiWidget;

namespace hmi {

// What the property panel and its pickers need from the rest of the program.
class PropertyHost {
public:
    virtual ~PropertyHost() = default;

    // The program's look-ups by id; null when no record has the id.
    virtual HmiTag* FindTag(int id) = 0;
    virtual HmiDevice* FindDevice(int id) = 0;
    virtual HmiWidget* FindWidget(int id) = 0;

    // The host's picture file chooser: whether one is installed, and a chosen file (empty when
    // cancelled).
    virtual bool HasImageChooser() const = 0;
    virtual std::filesystem::path ChooseImageFile() = 0;
    // A picture reference of the project as the display loads it; failures in its error text.
    virtual HmiImage ResolveImage(const std::string& reference) = 0;
    // Brings up the window "图片资源".
    virtual void OpenImageResources() = 0;

    // Whether a vision program gives images, and its flow and operator picker for an image widget.
    virtual bool HasVisionImages() const = 0;
    virtual bool DrawFlowNodePicker(HmiWidget& widget) = 0;

    // The hidden read and write tags of a direct-address widget follow its addresses.
    virtual void SyncDirectAddressTags(HmiWidget& widget) = 0;
    // Opens the connection check and asks it to check every connection.
    virtual void RequestConnectionCheck() = 0;
    // The section of a widget linked to a library component; `modified` when the project changed.
    virtual void DrawComponentLinkSection(HmiWidget& widget, bool& modified) = 0;
};

}  // namespace hmi
