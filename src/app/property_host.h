/*
 * Declares the property panel's adapter, which lets the panel work through hmi::PropertyHost
 * without knowing RuntimeHmi.
 */
#pragma once

#include "editor/properties/property_host.h"

class RuntimeHmi;

// The property panel's host port over the whole program.
class AppPropertyHost final : public hmi::PropertyHost {
public:
    explicit AppPropertyHost(RuntimeHmi& hmi) : hmi_(hmi) {}

    HmiTag* FindTag(int id) override;
    HmiDevice* FindDevice(int id) override;
    HmiWidget* FindWidget(int id) override;
    // Ask this before ChooseImageFile, which has no fallback of its own.
    bool HasImageChooser() const override;
    std::filesystem::path ChooseImageFile() override;
    HmiImage ResolveImage(const std::string& reference) override;
    void OpenImageResources() override;
    bool HasVisionImages() const override;
    bool DrawFlowNodePicker(HmiWidget& widget) override;
    void SyncDirectAddressTags(HmiWidget& widget) override;
    void RequestConnectionCheck() override;
    void DrawComponentLinkSection(HmiWidget& widget, bool& modified) override;

private:
    // Not owned: the application object must outlive this host.
    RuntimeHmi& hmi_;
};
