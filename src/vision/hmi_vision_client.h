#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "display/hmi_image.h"
#include "model/project/project_model.h"
#include "model/records/tag_list_stamp.h"
#include "model/records/tag_record.h"
#include "platform/texture_factory.h"
#include "vision/hmi_live_image.h"
#include "vision/hmi_vision_link.h"
#include "vision/vision_host.h"
#include "vision/vision_snapshot.h"
#include "vision/vision_state.h"

// The workbench's side of the vision link: the settings of "hmi_settings.ini" [Vision], the
// link, the vision values and vision-sourced tags of the runtime, the live preview textures,
// the callbacks through which the runtime writes parameters and image widgets ask for pictures,
// and the window "视觉连接". GUI thread only.
class HmiVisionClient {
public:
    HmiVisionClient(HmiProjectModel& project, hmi::VisionState& state, std::unique_ptr<hmi::VisionHost> host,
                    const std::filesystem::path& program_folder, const std::filesystem::path& data_folder,
                    hmi::platform::TextureFactory& textures);
    ~HmiVisionClient();
    HmiVisionClient(const HmiVisionClient&) = delete;
    HmiVisionClient& operator=(const HmiVisionClient&) = delete;

    // Once per frame, before anything is drawn.
    void Tick(bool window_visible);
    // Enabled, the vision program alive and reporting exactly the project's vision project.
    bool IsBound() const;
    // An HmiVisionAction to one flow, or to kHmiAllVisionFlows. True when the command was queued.
    bool SendCommand(int action, int flow);
    HmiImage LiveImage(int flow, int node);

    // The window "视觉连接", while link_window_open.
    void DrawLinkPanel(bool editor, bool& changed);

    const HmiVisionLink* link() const { return link_.get(); }

    bool enabled = true;
    bool link_window_open = false;
    int control_flow = kHmiAllVisionFlows;
    // The vision program's folder as typed; read from the settings as a 2,048-unit buffer would.
    static constexpr std::size_t kDirectoryUnits = 2048;
    static constexpr std::size_t kMaxDirectoryBytes = 2047;
    std::string directory;
    std::string status;

private:
    struct LiveEntry {
        std::unique_ptr<HmiLiveImage> image;
        std::uint64_t cycle = ~std::uint64_t{0};
    };

    // What the runtime's vision maps were last filled from.
    struct AppliedSnapshot {
        const HmiVisionLink* link = nullptr;
        std::uint64_t sequence = ~std::uint64_t{0};
        bool bound = false;
        bool operator==(const AppliedSnapshot&) const = default;
    };

    // Where the vision tags sit in the tag list, found again only when the list's revision,
    // storage or size moved.
    // The tag of the recipe transfer's current item, or null.
    const HmiTag* RecipeItemTag();
    const std::vector<std::size_t>& VisionTagPositions();
    void ApplySnapshot(const HmiVisionSnapshot& snapshot, bool bound, std::uint64_t sequence);
    void OnCommandResult(const HmiVisionCommandResult& result);
    void RefreshLiveImages();
    void ReleaseLiveImages();
    void Reconnect();
    void DrawLinkState(bool editor, bool& changed);
    void DrawBindings();
    std::string SelfTestReport() const;

    HmiProjectModel& project_;
    hmi::VisionState& state_;
    std::unique_ptr<hmi::VisionHost> host_;
    hmi::platform::TextureFactory& textures_;
    std::filesystem::path settings_file_;
    std::unique_ptr<HmiVisionLink> link_;
    TagListStamp vision_tags_stamp_;
    std::vector<std::size_t> vision_tag_positions_;
    std::vector<HmiVisionSubscription> frame_views_;
    std::unordered_map<std::uint64_t, LiveEntry> live_images_;
    std::uint64_t image_epoch_ = 0;
    std::uint64_t image_sequence_ = 0;
    AppliedSnapshot applied_;
    bool window_sized_ = false;
};
