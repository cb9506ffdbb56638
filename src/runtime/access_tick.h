#pragma once

namespace hmi {

struct RuntimeState;
class RuntimeHost;

// The per-frame tick of the access session: its time-outs, the log and trace of a changed
// status, and what a lost role may no longer keep (typed passwords, a recipe download).
void TickAccess(RuntimeState& state, RuntimeHost& host);

}  // namespace hmi
