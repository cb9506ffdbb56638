#pragma once

#include <string>

#include "platform/shared_memory.h"
#include "vision/hmi_shared_channel.h"

// Shared memory outlives the processes that made it: a test drops the vision link's channels of
// a folder's channel key (HmiVisionLink::ChannelKey) that it used.
inline void RemoveVisionChannels(const std::string& key) {
    for (const char* channel : {"VisionSnapshot.", "VisionRequest."})
        for (const char* object : {".data", ".lock"})
            hmi::platform::RemoveSharedObject(HmiSharedChannel::ObjectName(channel + key) + object);
}
