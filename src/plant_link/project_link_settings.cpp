#include "plant_link/project_link_settings.h"

#include <utility>

namespace hmi::plant_link {

PlantLinkSettings LinkSettingsFor(const HmiPlantLinkConfig& config, std::string password) {
    PlantLinkSettings settings;
    settings.host = config.host;
    settings.port = config.port;
    if (config.tls) {
        settings.ca_file = config.ca_file;
        settings.certificate_file = config.certificate_file;
        settings.key_file = config.key_file;
    }
    settings.user = config.user;
    settings.password = std::move(password);
    settings.group_id = config.group_id;
    settings.edge_node_id = config.edge_node_id;
    return settings;
}

}  // namespace hmi::plant_link
