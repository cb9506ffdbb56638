#pragma once

#include <string>

#include "model/records/plant_link_config.h"
#include "plant_link/plant_link.h"

namespace hmi::plant_link {

// What the link connects with for the project's settings and the password in the clear: the TLS
// files only while TLS is on.
PlantLinkSettings LinkSettingsFor(const HmiPlantLinkConfig& config, std::string password);

}  // namespace hmi::plant_link
