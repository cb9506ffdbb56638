#include "window/typed_characters.h"

#include <imgui.h>

#include "window/text_stand_ins.h"

namespace {

constexpr ImWchar kMark = 0xFFFD;

struct KeptCharacter {
    int place = 0;
    char32_t character = 0;
};

// The kept characters of one context's queue, in the order typed.
struct KeptCharacters {
    ImGuiContext* context = nullptr;
    std::vector<KeptCharacter> characters;
};
KeptCharacters kept;

}  // namespace

void QueueTypedCharacter(unsigned int character) {
    ImGuiIO& io = ImGui::GetIO();
    // An empty queue was read or dropped: what was kept for it is gone with it.
    if (kept.context != ImGui::GetCurrentContext() || io.InputQueueCharacters.Size == 0) {
        kept.context = ImGui::GetCurrentContext();
        kept.characters.clear();
    }
    if (character == 0) return;
    if (character != kMark && !TextStandIns::NeedsStandIn(character)) {
        io.AddInputCharacter(character);
        return;
    }
    kept.characters.push_back({io.InputQueueCharacters.Size, static_cast<char32_t>(character)});
    io.AddInputCharacter(kMark);
}

void TakeTypedCharacters(std::vector<char32_t>& typed) {
    typed.clear();
    if (kept.context == ImGui::GetCurrentContext()) {
        const ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
        for (const KeptCharacter& character : kept.characters)
            if (character.place < queue.Size && queue[character.place] == kMark) typed.push_back(character.character);
    }
    kept.characters.clear();
}
