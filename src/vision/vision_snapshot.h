#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/records/vision_value.h"

// An image source of the vision program: node 0 stands for a flow, node > 0 for an operator
// image of that flow.
struct HmiVisionSubscription {
    int flow = 0;
    int node = 0;
    std::string name;
};

// A preview picture: width x height RGBA pixels, top row first. The same cycle means the same picture.
struct HmiVisionFrame {
    int flow = 0;
    int node = 0;
    int width = 0;
    int height = 0;
    std::uint64_t cycle = 0;
    std::vector<std::uint8_t> rgba;
};

struct HmiVisionReply {
    std::uint64_t command_id = 0;
    bool accepted = false;
    std::string message;
};

// What the vision program published last.
struct HmiVisionSnapshot {
    std::uint64_t epoch = 0;
    std::uint64_t stamp = 0;
    std::uint64_t client_session = 0;
    std::string project;
    std::vector<HmiVisionSubscription> sources;
    std::vector<HmiVisionValue> values;
    std::vector<HmiVisionFrame> frames;
    std::vector<HmiVisionReply> replies;
};

// Commands to the vision program, sent to one flow or to every enabled flow.
enum HmiVisionAction : int {
    kHmiVisionRunOnce = 0,
    kHmiVisionStart = 1,
    kHmiVisionStop = 2,
    kHmiVisionSetNumber = 3,
    kHmiVisionSetText = 4,
};
inline constexpr int kHmiAllVisionFlows = 0;

struct HmiVisionCommand {
    std::uint64_t id = 0;
    std::uint64_t epoch = 0;
    std::uint64_t created = 0;
    int action = 0;
    int flow = 0;
    std::string key;
    double value = 0.0;
    std::string text;
};

// The end of a parameter command, handed to the runtime once per frame.
struct HmiVisionCommandResult {
    std::uint64_t command_id = 0;
    std::string key;
    std::string message;
    bool accepted = false;
};
