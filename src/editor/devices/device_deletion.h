#pragma once

#include <string>

class RuntimeHmi;

// Deletes the device as one undo step of its own, also in the runtime view where no edit is
// open; refused with the reason in `message` while communication runs.
bool DeleteDeviceAsUndoStep(RuntimeHmi& hmi, int device_id, std::string& message);
