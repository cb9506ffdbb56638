#include "window/kept_characters.h"

#include <unordered_map>
#include <vector>

namespace {

struct Registry {
    // originals[i] stands behind kFirstStandIn + i.
    std::vector<char32_t> originals;
    std::unordered_map<char32_t, char32_t> stand_ins;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

}  // namespace

namespace kept_characters {

std::optional<char32_t> StandIn(char32_t character) {
    Registry& registry = TheRegistry();
    if (const auto found = registry.stand_ins.find(character); found != registry.stand_ins.end()) return found->second;
    // The size is also the next offset: with 4095 given the next is U+EFFF, and with 4096 a new
    // character is refused.
    if (character <= 0xFFFF || character > 0x10FFFF || registry.originals.size() > kLastStandIn - kFirstStandIn)
        return std::nullopt;
    const char32_t stand_in = kFirstStandIn + static_cast<char32_t>(registry.originals.size());
    registry.originals.push_back(character);
    registry.stand_ins.emplace(character, stand_in);
    return stand_in;
}

char32_t Original(char32_t stand_in) {
    const Registry& registry = TheRegistry();
    if (!InStandInRange(stand_in) || stand_in - kFirstStandIn >= registry.originals.size()) return 0;
    return registry.originals[stand_in - kFirstStandIn];
}

bool InStandInRange(char32_t code_point) { return code_point >= kFirstStandIn && code_point <= kLastStandIn; }

std::size_t Count() { return TheRegistry().originals.size(); }

void GiveBackAfter(std::size_t count) {
    Registry& registry = TheRegistry();
    while (registry.originals.size() > count) {
        registry.stand_ins.erase(registry.originals.back());
        registry.originals.pop_back();
    }
}

}  // namespace kept_characters
