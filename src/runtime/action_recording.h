#pragma once

#include <string>

namespace hmi {

struct RuntimeState;
class RuntimeHost;

// One entry of the session's action trace (its newest 200 actions), also kept in the action
// history unless this is an offline preview.
void RecordAction(RuntimeState& state, RuntimeHost& host, std::string source, std::string text, int level);

}  // namespace hmi
