#pragma once

#include <string>
#include <string_view>

#include "opcua/opcua_types.h"

namespace opcua {

// NodeId text forms: "i=85", "ns=2;s=Machine.Speed", "ns=2;i=1001",
// "g=09087e75-8e5e-499b-954f-f2a9603db28a", "b=<base64>". False for anything else.
bool ParseNodeId(std::string_view text, NodeId& node);
// The text form that ParseNodeId reads back to the same node.
std::string PrintNodeId(const NodeId& node);

}  // namespace opcua
