#pragma once

#include <cstdint>
#include <functional>
#include <unordered_map>

#include "display/hmi_image.h"
#include "model/records/tag_record.h"
#include "runtime/recipe_transfer.h"

namespace hmi {

// What the vision client needs from the rest of the program: where image widgets ask for live
// pictures, the runtime's recipe download and tag sample times, and the access session.
class VisionHost {
public:
    virtual ~VisionHost() = default;

    // Installs the source of the image widgets' live pictures; an empty one removes it.
    virtual void SetLiveImageSource(std::function<HmiImage(int flow, int node)> source) = 0;

    // The runtime's recipe download, which a vision parameter item takes part in.
    virtual HmiRecipeTransfer& RecipeTransfer() = 0;
    // The sample time of each tag by id, which fresh vision parameter tags take.
    virtual std::unordered_map<int, std::int64_t>& TagSampleTimes() = 0;
    // The first tag with the id, or null; valid until the tag list changes.
    virtual const HmiTag* FindTag(int id) = 0;

    // The access session brought up to date, then asked for the role.
    virtual void TickAccess() = 0;
    virtual bool HasRole(int role) const = 0;
    // Asks the runtime to show its login prompt.
    virtual void RequestLogin() = 0;
};

}  // namespace hmi
