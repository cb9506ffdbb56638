#pragma once

namespace hmi {

class RuntimeHost;
struct RuntimeState;

// The window "动作追踪": the session's newest actions, and the saved operation audit.
void DrawActionTrace(RuntimeState& state, RuntimeHost& host);

}  // namespace hmi
