#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hmi::plant_link {

// The edge node's message types.
enum class NodeMessage { kBirth, kDeath, kData, kCommand };

// spBv1.0/<group>/<type>/<edge node>
std::string NodeTopic(std::string_view group, std::string_view edge_node, NodeMessage type);

// Why a group or edge node id cannot name a topic level; empty when it can.
std::optional<std::string> SparkplugIdProblem(std::string_view id);

}  // namespace hmi::plant_link
