#pragma once

namespace hmi::platform {

// Whether this process holds the group, as its own or as one of its supplementary groups.
bool ProcessHoldsGroup(unsigned group);

}  // namespace hmi::platform
