/*
 * Builds the topic string for a node message and checks whether an id can stand as one level of
 * it. NodeTopic joins its arguments as given, so ids need to have passed SparkplugIdProblem first.
 */
#include "plant_link/sparkplug_topic.h"

namespace hmi::plant_link {

namespace {
std::string_view TypeText(NodeMessage type) {
    switch (type) {
    case NodeMessage::kBirth: return "NBIRTH";
    case NodeMessage::kDeath: return "NDEATH";
    case NodeMessage::kData: return "NDATA";
    case NodeMessage::kCommand: return "NCMD";
    }
    return "";
}
}  // namespace

std::string NodeTopic(std::string_view group, std::string_view edge_node, NodeMessage type) {
    std::string topic = "spBv1.0/";
    topic += group;
    topic += '/';
    topic += TypeText(type);
    topic += '/';
    topic += edge_node;
    return topic;
}

std::optional<std::string> SparkplugIdProblem(std::string_view id) {
    if (id.empty()) return "不能为空";
    // A topic level holds at most this much of the 64 KiB topic a broker takes.
    if (id.size() > 256) return "长度超过256字节";
    for (const char c : id) {
        if (c == '/' || c == '+' || c == '#') return "不能包含 / + #";
        // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there
        // and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "不能包含控制字符";
    }
    return std::nullopt;
}

}  // namespace hmi::plant_link
