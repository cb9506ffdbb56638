#include "window/string_input.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "model/project_file/json_text.h"
#include "model/text/strict_utf8.h"
#include "window/kept_characters.h"
#include "window/kept_glyph_slots.h"
#include "window/text_decoding.h"
#include "window/text_stand_ins.h"
#include "window/theme_colors.h"
#include "window/typed_characters.h"

namespace {

constexpr const char* kNotUtf8Paste = "剪贴板中的文本含有不是 UTF-8 的字节，工程文件无法保存，未粘贴";

// Said with the number of a text's own stand-ins.
std::string NoStandInLeft() {
    return "此项已含 " + std::to_string(TextStandIns::kOwnStandIns) + " 种界面无法直接显示的字符，新的此类字符未接受";
}
std::string TooManyToEdit() {
    return "此项含超过 " + std::to_string(TextStandIns::kOwnStandIns) +
           " 种界面无法直接显示的字符，只读显示，未作任何修改";
}

// Whether the interface font draws a stand-in as the box: a kept character whose glyph it lacks,
// or any character kept with a text's own stand-in.
bool DrawnAsBox(char32_t stand_in) {
    const ImFont* font = ImGui::GetFont();
    const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(stand_in));
    return glyph == nullptr || glyph == font->FindGlyphNoFallback(kKeptCharacterBox);
}

// A character past U+FFFF with a text's own stand-in: the program's were all given.
bool StandInsRanOut(char32_t stand_in, std::uint32_t original) {
    return !kept_characters::InStandInRange(stand_in) && original > 0xFFFF && original <= 0x10FFFF;
}

// A character a font has whose glyph found no room in the atlas.
bool GlyphLeftOut(char32_t stand_in, std::uint32_t) {
    return KeptGlyphLeftOut(*ImGui::GetIO().Fonts, stand_in) && DrawnAsBox(stand_in);
}

// A character no installed font draws, or one that is no character (a NUL, a stray byte).
bool Undrawable(char32_t stand_in, std::uint32_t original) {
    return DrawnAsBox(stand_in) && !StandInsRanOut(stand_in, original) && !GlyphLeftOut(stand_in, original);
}

// Why each box of the text is one, truly: which limit ran out, or that no font has the character.
void ExplainBoxes(const TextStandIns& stand_ins, std::string_view buffer) {
    std::string tip;
    const auto add = [&](const std::string& what, bool (*listed)(char32_t, std::uint32_t)) {
        const std::string named = stand_ins.Described(buffer, 8, listed);
        if (named.empty()) return;
        if (!tip.empty()) tip += '\n';
        tip += what + "，按原样保存：" + named;
    };
    add("方框为界面字体无法显示的字符", Undrawable);
    add("方框为界面字形位（" + std::to_string(KeptGlyphSlotCount()) + " 个）已用尽后出现的字符", GlyphLeftOut);
    add("方框为程序的替代字符（" + std::to_string(kept_characters::kLastStandIn - kept_characters::kFirstStandIn + 1) +
            " 个）已用尽后出现的字符",
        StandInsRanOut);
    if (!tip.empty()) ImGui::SetTooltip("%s", tip.c_str());
}

// The input whose last edit was refused, and why.
struct Refusal {
    ImGuiID id = 0;
    std::string reason;
};
Refusal refusal;

// The stand-ins of the input the GUI's edit state belongs to. The GUI holds the text in them while
// the input is active, and keeps its undo history in them after it lets go, to use again when the
// same input is entered again: so they are kept while the state is that input's. Any other input
// takes fresh ones.
struct EditedStandIns {
    ImGuiID id = 0;
    TextStandIns stand_ins;
    // The string and the text the history ends on. The GUI takes the history up again whatever the
    // text now is; undone over another text it would edit past its end or write one record's text
    // into another, so it is kept only while both are the same.
    const void* made_in = nullptr;
    std::string made_on;
};
EditedStandIns edited;
TextStandIns fresh;

const TextRoomCheck* room_check = nullptr;

struct Guard {
    const std::string& value;
    const std::string& before;
    std::size_t max_bytes;
    TextStandIns& stand_ins;
    std::string reason;
    // The characters typed for the U+FFFD marks of the queue, taken in turn as the GUI reads them.
    const std::vector<char32_t>& typed;
    std::size_t next_typed = 0;
    bool out_of_stand_ins = false;
    const bool* pasting;
    // The undo history as it stood before this frame's edits; null when the GUI began a new one.
    const ImStb::StbUndoState* history = nullptr;
};

// An undo history with nothing to undo or redo.
void ForgetHistory(ImGuiInputTextState& state) {
    ImStb::StbUndoState& history = state.Stb.undostate;
    history.undo_point = 0;
    history.undo_char_point = 0;
    history.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
    history.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
}

std::string OverBound(std::size_t max_bytes) {
    char text[96];
    std::snprintf(text, sizeof text, "此项最多 %zu 字节（UTF-8），超出的输入未接受", max_bytes);
    return text;
}

void ForgetHistoryOfFieldLeft(ImGuiContext* context, ImGuiContextHook*) {
    ImGuiInputTextState& state = context->InputTextState;
    // A text input of ours keeps its history while its string and text are those it was made on.
    if (state.ID != 0 && state.ID != context->ActiveId && state.ID != edited.id) ForgetHistory(state);
}

// The reason an edit of `guard.value` to the buffer's text is refused; empty when it is taken.
std::string RefusalOf(Guard& guard, std::string_view buffer) {
    const std::size_t length = guard.stand_ins.DecodedSize(buffer);
    if (length <= guard.value.size()) return {};
    if (guard.max_bytes != kAnyTextLength)
        return length <= guard.max_bytes ? std::string() : OverBound(guard.max_bytes);
    if (room_check == nullptr || !*room_check) return {};
    std::string after;
    guard.stand_ins.Decode(buffer, after);
    const std::size_t added = JsonStringBytes(after);
    const std::size_t removed = JsonStringBytes(guard.value);
    if (added <= removed) return {};
    std::string reason = (*room_check)(added - removed);
    return reason.empty() ? reason : reason + "；此项的输入未接受";
}

// A mark of the keyboard queue becomes the stand-in of the character typed for it. Text pasted is
// read after the keyboard's and holds stand-ins already: a U+FFFD in it is itself.
int TakeTypedCharacter(ImGuiInputTextCallbackData* data, Guard& guard) {
    if (data->EventChar != 0xFFFD || *guard.pasting || guard.next_typed == guard.typed.size()) return 0;
    const char32_t typed = guard.typed[guard.next_typed++];
    if (typed == 0xFFFD) return 0;
    char32_t stand_in = 0;
    if (!guard.stand_ins.StandIn(typed, stand_in)) {
        guard.out_of_stand_ins = true;
        return 1;
    }
    data->EventChar = static_cast<ImWchar>(stand_in);
    return 0;
}

// Puts the text back as it was before this frame's edits when they are refused.
int RefuseEdit(ImGuiInputTextCallbackData* data) {
    Guard& guard = *static_cast<Guard*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) return TakeTypedCharacter(data, guard);
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    std::string reason = RefusalOf(guard, std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen)));
    if (reason.empty()) return 0;
    const std::string& before = guard.before;
    // The cursor goes back to where it stood before the refused text came in.
    const int grown = data->BufTextLen - static_cast<int>(before.size());
    std::size_t cursor =
        static_cast<std::size_t>(std::clamp(data->CursorPos - grown, 0, static_cast<int>(before.size())));
    while (cursor > 0 && cursor < before.size() && (static_cast<unsigned char>(before[cursor]) & 0xC0) == 0x80)
        --cursor;
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, before.data(), before.data() + before.size());
    data->CursorPos = data->SelectionStart = data->SelectionEnd = static_cast<int>(cursor);
    // The GUI has recorded the refused edit: undoing it would remove text that is not there.
    ImGuiInputTextState& state = GImGui->InputTextState;
    if (guard.history != nullptr)
        state.Stb.undostate = *guard.history;
    else
        ForgetHistory(state);
    guard.reason = std::move(reason);
    return 0;
}

// The GUI's clipboard, routed through the stand-ins of the input being drawn: text copied out
// holds the characters themselves, and text pasted in takes stand-ins for the ones it needs. A text
// longer than `longest` cannot be taken whatever it replaces: it is refused before it is given any.
struct ClipboardRoute {
    ImGuiIO& io;
    TextStandIns& stand_ins;
    std::size_t longest;
    const char* (*get)(void*) = io.GetClipboardTextFn;
    void (*set)(void*, const char*) = io.SetClipboardTextFn;
    void* user_data = io.ClipboardUserData;
    std::string text;
    bool out_of_stand_ins = false;
    bool too_long = false;
    bool not_utf8 = false;
    bool pasting = false;

    ClipboardRoute(ImGuiIO& gui, TextStandIns& kept, std::size_t longest_taken)
        : io(gui), stand_ins(kept), longest(longest_taken) {
        if (get == nullptr || set == nullptr) return;
        io.ClipboardUserData = this;
        io.GetClipboardTextFn = [](void* route_data) -> const char* {
            auto& route = *static_cast<ClipboardRoute*>(route_data);
            route.pasting = true;
            const char* pasted = route.get(route.user_data);
            if (pasted == nullptr) return nullptr;
            if (std::strlen(pasted) > route.longest) {
                route.too_long = true;
                return "";
            }
            // The project file holds UTF-8 only: bytes it cannot save are not let into a field.
            if (!DecodeStrictUtf8(pasted)) {
                route.not_utf8 = true;
                return "";
            }
            route.text.clear();
            const TextStandIns::Given given = route.stand_ins.GivenSoFar();
            if (route.stand_ins.Encode(pasted, route.text)) return route.text.c_str();
            route.stand_ins.GiveBackSince(given);
            route.out_of_stand_ins = true;
            return "";
        };
        io.SetClipboardTextFn = [](void* route_data, const char* copied) {
            auto& route = *static_cast<ClipboardRoute*>(route_data);
            route.text.clear();
            route.stand_ins.Decode(copied, route.text);
            // A NUL byte ends the text the clipboard takes: what follows it is copied without it.
            route.text.erase(std::remove(route.text.begin(), route.text.end(), '\0'), route.text.end());
            route.set(route.user_data, route.text.c_str());
        };
    }
    ~ClipboardRoute() {
        io.GetClipboardTextFn = get;
        io.SetClipboardTextFn = set;
        io.ClipboardUserData = user_data;
    }
};

void ShowReason(const std::string& reason) {
    // The caller's questions after the input are about the input, not this line.
    const ImGuiLastItemData input_item = GImGui->LastItemData;
    ImGui::PushTextWrapPos(0.0f);
    TextColoredReadable(ImVec4(1.0f, 0.5f, 0.2f, 1.0f), "%s", reason.c_str());
    ImGui::PopTextWrapPos();
    GImGui->LastItemData = input_item;
}

// `record` is the storage the text is kept in: a history made over one is never taken up over another.
bool EditString(const char* id, std::string& value, const void* record, const StringInput& input) {
    // One working copy for every input: assigning keeps its storage, so a frame allocates nothing.
    static std::string working;
    static std::string before;
    static std::vector<char32_t> typed;
    static ImStb::StbUndoState history;
    const ImGuiID item = ImGui::GetID(id);
    const bool was_active = ImGui::GetActiveID() == item;
    ImGuiInputTextState* state = ImGui::GetInputTextState(item);
    // A history kept in stand-ins that are gone cannot be undone into characters.
    if (state != nullptr && edited.id != item) ForgetHistory(*state);
    const bool ours = state != nullptr && edited.id == item;
    if (ours && !was_active && (edited.made_in != record || edited.made_on != value)) ForgetHistory(*state);
    TextStandIns* stand_ins = ours ? &edited.stand_ins : &fresh;
    if (!ours) fresh.Clear();
    working.clear();
    bool whole = stand_ins->Encode(value, working);
    if (!whole && ours && !was_active) {
        // The kept stand-ins ran out: the input starts afresh, and so does its history.
        edited.stand_ins.Clear();
        ForgetHistory(*state);
        working.clear();
        whole = stand_ins->Encode(value, working);
    }
    ImGuiInputTextFlags flags = input.flags | ImGuiInputTextFlags_CallbackEdit | ImGuiInputTextFlags_CallbackCharFilter;
    if (!whole) flags |= ImGuiInputTextFlags_ReadOnly;
    typed.clear();
    if (was_active) TakeTypedCharacters(typed);
    before = working;
    if (state != nullptr) history = state->Stb.undostate;
    bool changed = false;
    bool pasted_too_much = false;
    bool pasted_too_long = false;
    bool pasted_not_utf8 = false;
    bool out_of_stand_ins = false;
    const TextStandIns::Given given = stand_ins->GivenSoFar();
    {
        const std::size_t longest =
            input.max_bytes == kAnyTextLength ? kAnyTextLength : std::max(input.max_bytes, value.size());
        ClipboardRoute clipboard(ImGui::GetIO(), *stand_ins, longest);
        Guard guard{value, before, input.max_bytes, *stand_ins, {}, typed, 0, false, &clipboard.pasting};
        if (state != nullptr) guard.history = &history;
        if (input.multiline_size != nullptr)
            changed = ImGui::InputTextMultiline(id, &working, *input.multiline_size, flags, RefuseEdit, &guard);
        else if (input.hint != nullptr)
            changed = ImGui::InputTextWithHint(id, input.hint, &working, flags, RefuseEdit, &guard);
        else
            changed = ImGui::InputText(id, &working, flags, RefuseEdit, &guard);
        pasted_too_much = clipboard.out_of_stand_ins;
        pasted_too_long = clipboard.too_long;
        pasted_not_utf8 = clipboard.not_utf8;
        out_of_stand_ins = guard.out_of_stand_ins;
        if (!guard.reason.empty()) {
            // The whole edit is refused: the stand-ins it took are given back with it.
            stand_ins->GiveBackSince(given);
            refusal = {item, std::move(guard.reason)};
        }
    }
    if (!ours && ImGui::GetInputTextState(item) != nullptr) {
        // The GUI's edit state is now this input's, its text in these stand-ins.
        edited.id = item;
        std::swap(edited.stand_ins, fresh);
        stand_ins = &edited.stand_ins;
    }
    if (pasted_too_much || out_of_stand_ins) refusal = {item, NoStandInLeft()};
    if (pasted_too_long) refusal = {item, OverBound(input.max_bytes)};
    if (pasted_not_utf8) refusal = {item, kNotUtf8Paste};
    const bool edited_now = working != before;
    if (edited_now) {
        value.clear();
        stand_ins->Decode(working, value);
    }
    if (edited.id == item) {
        edited.made_in = record;
        edited.made_on = value;
    }
    if (ImGui::IsItemHovered()) ExplainBoxes(*stand_ins, working);
    if (!whole) ShowReason(TooManyToEdit());
    if (refusal.id == item) {
        if (!ImGui::IsItemActive())
            refusal = {};
        else
            ShowReason(refusal.reason);
    }
    return (input.flags & ImGuiInputTextFlags_EnterReturnsTrue) != 0 ? changed : edited_now;
}

}  // namespace

void ForgetLeftFieldHistories(ImGuiContext* context) {
    for (const ImGuiContextHook& hook : context->Hooks)
        if (hook.Callback == ForgetHistoryOfFieldLeft) return;
    ImGuiContextHook hook;
    hook.Type = ImGuiContextHookType_NewFramePost;
    hook.Callback = ForgetHistoryOfFieldLeft;
    ImGui::AddContextHook(context, &hook);
}

bool InputString(const char* id, std::string& value, const StringInput& input) {
    ForgetLeftFieldHistories(GImGui);
    return EditString(id, value, &value, input);
}

bool InputString(const char* id, std::span<char> buffer, const StringInput& input) {
    if (buffer.empty()) return false;
    ForgetLeftFieldHistories(GImGui);
    static std::string value;
    value.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
    StringInput bounded = input;
    bounded.max_bytes = std::min(input.max_bytes, buffer.size() - 1);
    const bool result = EditString(id, value, buffer.data(), bounded);
    const std::size_t kept = std::min(value.size(), buffer.size() - 1);
    std::copy_n(value.data(), kept, buffer.data());
    buffer[kept] = '\0';
    return result;
}

ProjectTextRoom::ProjectTextRoom(TextRoomCheck check) : check_(std::move(check)), outer_(room_check) {
    room_check = &check_;
}

ProjectTextRoom::~ProjectTextRoom() { room_check = outer_; }
