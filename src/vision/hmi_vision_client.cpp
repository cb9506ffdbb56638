/*
 * Joins the runtime and the image widgets to the vision link. Tick polls the link with the views
 * that the previous frame's drawing asked for, copies a changed snapshot into the shared state,
 * hands over command results and then renews the preview textures. Drawing code calls LiveImage,
 * which both returns a picture and records the view for the next Tick. Parameter writes and run
 * commands must pass IsBound before they reach the link's queue.
 */
#include "vision/hmi_vision_client.h"

#include <algorithm>
#include <utility>

#include "model/logging/hmi_logger.h"
#include "model/records/enumerations.h"
#include "model/settings/settings_files.h"
#include "platform/ini_store.h"
#include "platform/steady_clock_ns.h"
#include "vision/vision_recipe_hooks.h"
#include "vision/vision_tag_values.h"

namespace {

constexpr const char* kNotBoundCommandText = "视觉工程未绑定、已断开或为只读测试，操作未发送";
constexpr const char* kNotBoundParameterText = "视觉工程未绑定、连接失效或为只读测试，参数未写入";
constexpr const char* kNeedsOperatorText = "请以操作员或更高权限登录";
constexpr std::size_t kMaxLiveImages = 16;

// Packs both ids into one map key with the flow in the upper half: flow 2, node 5 gives
// 0x0000000200000005. Going through uint32 first keeps a negative node from sign-extending over
// the flow bits.
std::uint64_t ImageKey(int flow, int node) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(flow)) << 32) | static_cast<std::uint32_t>(node);
}

HmiImage ErrorImage(const char* text) {
    HmiImage image;
    image.error = text;
    return image;
}

}  // namespace

HmiVisionClient::HmiVisionClient(HmiProjectModel& project, hmi::VisionState& state,
                                 std::unique_ptr<hmi::VisionHost> host, const std::filesystem::path& program_folder,
                                 const std::filesystem::path& data_folder, hmi::platform::TextureFactory& textures)
    : project_(project),
      state_(state),
      host_(std::move(host)),
      textures_(textures),
      settings_file_(SettingsFilePath(data_folder)) {
    enabled = hmi::platform::ReadIniInt(settings_file_, "Vision", "Enabled", 1) != 0;
    directory =
        hmi::platform::ReadIniString(settings_file_, "Vision", "Directory", program_folder.string(), kDirectoryUnits);
    link_ = std::make_unique<HmiVisionLink>(directory);

    host_->SetLiveImageSource([this](int flow, int node) { return LiveImage(flow, node); });
    state_.vision_write_value = [this](const std::string& key, double value) {
        if (!IsBound()) {
            status = kNotBoundParameterText;
            return false;
        }
        const bool queued = link_->QueueCommand(kHmiVisionSetNumber, kHmiAllVisionFlows, key, value, "");
        status = link_->status();
        return queued;
    };
    state_.vision_write_tracked = [this](const std::string& key, double value) -> std::uint64_t {
        if (!IsBound()) return 0;
        // The id is read before queueing because QueueCommand uses it up on success. Link ids
        // start at 1, which leaves 0 free to mean that nothing was queued.
        const std::uint64_t id = link_->next_command_id();
        return link_->QueueCommand(kHmiVisionSetNumber, kHmiAllVisionFlows, key, value, "") ? id : 0;
    };
    state_.vision_write_text = [this](const std::string& key, const std::string& text) {
        return IsBound() && link_->QueueCommand(kHmiVisionSetText, kHmiAllVisionFlows, key, 0.0, text);
    };
}

// The state is held by reference and must still exist here; a callback left in it would call into
// a destroyed client.
HmiVisionClient::~HmiVisionClient() {
    host_->SetLiveImageSource(nullptr);
    state_.vision_link_live = false;
    state_.vision_write_value = nullptr;
    state_.vision_write_tracked = nullptr;
    state_.vision_write_text = nullptr;
}

// An empty binding counts as unbound even when the snapshot's project name is empty too, so two
// blank names do not match.
bool HmiVisionClient::IsBound() const {
    return enabled && link_ && link_->IsConnected() && !project_.bound_vision_project.empty() &&
           project_.bound_vision_project == link_->snapshot().project;
}

const HmiTag* HmiVisionClient::RecipeItemTag() {
    const HmiRecipeItem* item = host_->RecipeTransfer().CurrentItem();
    return item == nullptr ? nullptr : host_->FindTag(item->tag);
}

void HmiVisionClient::ApplySnapshot(const HmiVisionSnapshot& snapshot, bool bound, std::uint64_t sequence) {
    // Must be worked out before the block below overwrites the stored epoch and stamp. With epoch
    // 7 and stamp 1000 stored, a bound snapshot 7/1000 is not fresh, 7/1040 is, and 8/20 is too
    // because the epoch differs. The recipe check that follows needs the old epoch as well.
    const bool fresh = bound && (snapshot.epoch != state_.vision_epoch || snapshot.stamp > state_.vision_stamp);
    FailVisionRecipeItemOnLostLink(host_->RecipeTransfer(), RecipeItemTag(), bound, state_.vision_epoch,
                                   snapshot.epoch);
    const HmiVisionValueMaps maps{state_.vision_values, state_.vision_result_values, state_.vision_parameter_values,
                                  state_.vision_value_valid};
    // The maps change only with a new snapshot or a change of the bound rule (a lost link is
    // unbound), so a large directory is not copied again on every frame; maps that a project
    // change emptied are filled again at once.
    const AppliedSnapshot applied{link_.get(), sequence, bound};
    const bool emptied = state_.vision_values.empty() && !snapshot.values.empty();
    if (!(applied == applied_) || emptied) {
        applied_ = applied;
        state_.vision_stamp = snapshot.stamp;
        state_.vision_epoch = snapshot.epoch;
        state_.vision_sources = snapshot.sources;
        FillVisionMaps(snapshot, bound, maps);
    }
    RefreshVisionTags(maps, fresh, hmi::platform::SteadyNowNs(), project_.tags, VisionTagPositions(),
                      host_->TagSampleTimes(), host_->RecipeTransfer());
}

const std::vector<std::size_t>& HmiVisionClient::VisionTagPositions() {
    if (vision_tags_stamp_.Renew(project_.tags, project_.Revisions()[RecordCollection::Tags]))
        vision_tag_positions_ = FindVisionTags(project_.tags);
    return vision_tag_positions_;
}

void HmiVisionClient::OnCommandResult(const HmiVisionCommandResult& result) {
    ShowVisionCommandResult(result.key, result.message, project_.tags);
    AcknowledgeVisionRecipeItem(host_->RecipeTransfer(), RecipeItemTag(), result, hmi::platform::SteadyNowNs());
}

void HmiVisionClient::Tick(bool window_visible) {
    if (!enabled) {
        state_.vision_link_live = false;
        // An empty, unbound snapshot sends a switched-off link through the same steps as a lost
        // binding.
        ApplySnapshot(HmiVisionSnapshot{}, false, 0);
        ReleaseLiveImages();
        frame_views_.clear();
        return;
    }
    // A hidden window passes an empty list and so requests no images. The recorded views are
    // cleared right after, so that a picture no longer drawn drops out of the next request.
    link_->Poll(window_visible ? frame_views_ : std::vector<HmiVisionSubscription>{});
    frame_views_.clear();
    status = link_->status();
    const bool bound = IsBound();
    state_.vision_link_live = bound;
    ApplySnapshot(link_->snapshot(), bound, link_->snapshot_sequence());
    for (const HmiVisionCommandResult& result : link_->TakeCommandResults()) OnCommandResult(result);
    if (bound)
        RefreshLiveImages();
    else
        ReleaseLiveImages();
}

void HmiVisionClient::ReleaseLiveImages() { live_images_.clear(); }

void HmiVisionClient::RefreshLiveImages() {
    const HmiVisionSnapshot& snapshot = link_->snapshot();
    if (snapshot.epoch != image_epoch_) {
        ReleaseLiveImages();
        image_epoch_ = snapshot.epoch;
    }
    if (link_->snapshot_sequence() == image_sequence_) return;
    image_sequence_ = link_->snapshot_sequence();
    // Frees textures whose flow and node have no frame in this snapshot; otherwise the map would
    // grow as views come and go.
    std::erase_if(live_images_, [&snapshot](const auto& entry) {
        return std::none_of(snapshot.frames.begin(), snapshot.frames.end(), [&entry](const HmiVisionFrame& frame) {
            return ImageKey(frame.flow, frame.node) == entry.first;
        });
    });
    for (const HmiVisionFrame& frame : snapshot.frames) {
        // A missing entry is created here with its cycle at the largest value, so a first frame
        // with an ordinary cycle number is not mistaken for one already shown.
        LiveEntry& entry = live_images_[ImageKey(frame.flow, frame.node)];
        if (!entry.image) entry.image = std::make_unique<HmiLiveImage>(textures_);
        if (entry.cycle == frame.cycle) continue;
        const HmiImage made = entry.image->Update(frame.rgba, frame.width, frame.height);
        // The cycle is remembered only once a texture exists, so after a failed update the same
        // cycle is tried again with the next snapshot.
        if (made.texture)
            entry.cycle = frame.cycle;
        else
            status = made.error;
    }
}

HmiImage HmiVisionClient::LiveImage(int flow, int node) {
    if (flow <= 0) return ErrorImage("请选择流程及算子");
    const bool requested =
        std::any_of(frame_views_.begin(), frame_views_.end(),
                    [&](const HmiVisionSubscription& view) { return view.flow == flow && view.node == node; });
    // The view is recorded before the binding test, so the request goes out even while unbound.
    // Repeats of one flow and node share a slot; the 17th distinct pair in a frame is refused.
    if (!requested) {
        if (frame_views_.size() >= kMaxLiveImages) return ErrorImage("当前页面最多显示16种实时图像；不限制检测流程数");
        frame_views_.push_back({flow, node, ""});
    }
    if (!IsBound()) return ErrorImage("视觉工程未连接或未绑定");
    const auto entry = live_images_.find(ImageKey(flow, node));
    if (entry == live_images_.end()) return ErrorImage("等待该算子的新图像");
    return entry->second.image->Image();
}

bool HmiVisionClient::SendCommand(int action, int flow) {
    host_->TickAccess();
    // Stop skips the role test and so works without a login, but it still needs the bound project
    // checked below.
    if (action != kHmiVisionStop && !host_->HasRole(kHmiRoleOperator)) {
        status = kNeedsOperatorText;
        host_->RequestLogin();
        return false;
    }
    if (!IsBound()) {
        status = kNotBoundCommandText;
        return false;
    }
    const bool queued = link_->QueueCommand(action, flow, "", 0.0, "");
    status = link_->status();
    HmiLogger::Instance().Write(queued ? HmiLogLevel::Info : HmiLogLevel::Warn, "HMI-Vision", status);
    return queued;
}
