#pragma once

namespace hmi {

class RuntimeHost;
struct RuntimeState;

// The users and permissions page, drawn every frame, also closed: it ticks the session, watches
// for input and collects account derivations. `modified` is raised when the accounts changed.
void DrawAccess(RuntimeState& state, RuntimeHost& host, bool& modified);

}  // namespace hmi
