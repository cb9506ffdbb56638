// The vision client of the composed program: its host over the application object.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>

#include "app/vision_client.h"

#include "app/runtime_hmi.h"
#include "display/display_state.h"
#include "runtime/runtime_state.h"
#include "vision/hmi_vision_client.h"
#include "vision/vision_host.h"
#include "vision/vision_state.h"

namespace {

// The vision client's host in the composed program: the display's image source, the runtime's
// recipe download, tags and access session, reached through the application object.
class AppVisionHost final : public hmi::VisionHost {
public:
    // Unlike the hosts built on the stack for one call, this one is owned by the vision client and
    // lives as long as the client does.
    explicit AppVisionHost(RuntimeHmi& hmi) : hmi_(hmi) {}

    void SetLiveImageSource(std::function<HmiImage(int flow, int node)> source) override;
    HmiRecipeTransfer& RecipeTransfer() override;
    std::unordered_map<int, std::int64_t>& TagSampleTimes() override;
    const HmiTag* FindTag(int id) override;
    void TickAccess() override;
    bool HasRole(int role) const override;
    void RequestLogin() override;

private:
    RuntimeHmi& hmi_;
};

void AppVisionHost::SetLiveImageSource(std::function<HmiImage(int flow, int node)> source) {
    // Replaces the source set before, and an empty function clears it.
    // AppRuntimeHost::VisionSources reports from this same member whether there is an image
    // source.
    hmi_.display_state->vision_image = std::move(source);
}

// Gives out the runtime's own transfer object, so what the client changes in it is seen by
// StepRecipeTransfer.
HmiRecipeTransfer& AppVisionHost::RecipeTransfer() { return hmi_.runtime_state->recipe_transfer; }

std::unordered_map<int, std::int64_t>& AppVisionHost::TagSampleTimes() { return hmi_.runtime_state->tag_sample_times; }

// The runtime's lookup returns a tag that can be written; the return type narrows it to const, so
// the client can only read it.
const HmiTag* AppVisionHost::FindTag(int id) { return hmi_.FindTag(id); }

void AppVisionHost::TickAccess() { hmi_.TickAccess(); }

bool AppVisionHost::HasRole(int role) const { return hmi_.runtime_state->access_session.HasRole(role); }

// Only raises a flag in the runtime state and returns at once, so the caller must not expect a
// user to be logged in afterwards.
void AppVisionHost::RequestLogin() { hmi_.runtime_state->login_prompt_requested = true; }

}  // namespace

std::unique_ptr<HmiVisionClient> MakeVisionClient(RuntimeHmi& hmi, const std::filesystem::path& program_folder,
                                                  const std::filesystem::path& data_folder,
                                                  hmi::platform::TextureFactory& textures) {
    // vision_state is dereferenced here, so it must be set before the client is made. The client
    // takes ownership of the host, which keeps a reference to hmi, so hmi has to outlive the
    // client.
    return std::make_unique<HmiVisionClient>(hmi, *hmi.vision_state, std::make_unique<AppVisionHost>(hmi),
                                             program_folder, data_folder, textures);
}
