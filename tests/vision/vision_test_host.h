#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "model/project/project_model.h"
#include "model/records/enumerations.h"
#include "runtime/recipe_transfer.h"
#include "vision/vision_host.h"

// The rest of the program as the vision client sees it: the live image source it installs, a
// recipe download and tag sample times of its own, the model's tags, and a session holding `role`.
class TestVisionHost final : public hmi::VisionHost {
public:
    explicit TestVisionHost(HmiProjectModel& model) : model_(model) {}

    void SetLiveImageSource(std::function<HmiImage(int flow, int node)> source) override {
        live_image = std::move(source);
    }
    HmiRecipeTransfer& RecipeTransfer() override { return recipe_transfer; }
    std::unordered_map<int, std::int64_t>& TagSampleTimes() override { return tag_sample_times; }
    const HmiTag* FindTag(int id) override {
        return std::as_const(model_.tags).FindIf([id](const HmiTag& tag) { return tag.id == id; });
    }
    void TickAccess() override {}
    bool HasRole(int needed) const override { return role >= needed; }
    void RequestLogin() override { login_requested = true; }

    std::function<HmiImage(int flow, int node)> live_image;
    HmiRecipeTransfer recipe_transfer;
    std::unordered_map<int, std::int64_t> tag_sample_times;
    // A session without login holds every role.
    int role = kHmiRoleAdministrator;
    bool login_requested = false;

private:
    HmiProjectModel& model_;
};
