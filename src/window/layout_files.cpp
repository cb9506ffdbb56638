/*
 * Keeps one layout file per view and moves its text between disk and the GUI library's memory.
 * Reading goes through a check for at least one window section with a plausible size, and text
 * that fails it is treated as no layout at all. LayoutSwitcher holds which file is active:
 * Activate points it at a file and loads that, Save writes the library's current settings back to
 * it, and Follow does both when the view changes.
 */
#include "window/layout_files.h"

#include <charconv>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "model/logging/hmi_logger.h"
#include "platform/own_settings_file.h"

namespace {

constexpr std::uintmax_t kMaxLayoutFileBytes = 4u * 1024u * 1024u;
constexpr long long kMaxWindowExtent = 1000000;

// A whole decimal integer: an optional leading "-", then digits, nothing else.
bool ParseWholeInteger(std::string_view text, long long& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // Both tests are needed: from_chars stops quietly at the first character that is not a digit,
    // so "600 " parses as 600 but ends early, and a number too large for the type comes back as an
    // error.
    return error == std::errc() && stop == end;
}

bool IsValidSizeLine(std::string_view line) {
    constexpr std::string_view kPrefix = "Size=";
    if (line.size() <= 4 || !line.starts_with(kPrefix)) return false;
    const std::string_view rest = line.substr(kPrefix.size());
    // For "Size=800,600" the rest is "800,600", split into 800 and 600. With a second comma the
    // height part is no whole integer, and the line is refused.
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos) return false;
    long long width = 0;
    long long height = 0;
    return ParseWholeInteger(rest.substr(0, comma), width) && ParseWholeInteger(rest.substr(comma + 1), height) &&
           width >= 1 && width <= kMaxWindowExtent && height >= 1 && height <= kMaxWindowExtent;
}

}  // namespace

std::filesystem::path EditorLayoutFile(const std::filesystem::path& data_folder) {
    return data_folder / "config" / "hmi_editor_layout.ini";
}

std::filesystem::path RuntimeLayoutFile(const std::filesystem::path& data_folder) {
    return data_folder / "config" / "hmi_runtime_layout.ini";
}

bool HasValidLayoutWindow(std::string_view text) {
    bool in_window_section = false;
    while (!text.empty()) {
        const std::size_t line_end = text.find('\n');
        std::string_view line = text.substr(0, line_end);
        // A last line without a line feed leaves the text empty, which ends the loop.
        text = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with('[')) {
            // Any other section header ends the window section, so a "Size=" line under it does
            // not count.
            in_window_section = line.size() > 8 && line.starts_with("[Window][");
            continue;
        }
        if (in_window_section && IsValidSizeLine(line)) return true;
    }
    return false;
}

std::optional<std::string> ReadUsableLayoutFile(const std::filesystem::path& file) {
    std::vector<char> bytes;
    std::string refusal;
    if (hmi::platform::ReadOwnSettingsFile(file, kMaxLayoutFileBytes, bytes, refusal) !=
        hmi::platform::OwnSettingsRead::kRead)
        return std::nullopt;
    std::string text(bytes.begin(), bytes.end());
    if (text.empty() || !HasValidLayoutWindow(text)) return std::nullopt;
    return text;
}

bool IsUsableLayoutFile(const std::filesystem::path& file) { return ReadUsableLayoutFile(file).has_value(); }

LayoutSwitcher::LayoutSwitcher(std::filesystem::path data_folder, bool editor)
    : data_folder_(std::move(data_folder)), editor_active_(editor) {}

LayoutSwitcher::~LayoutSwitcher() {
    if (ImGui::GetCurrentContext() != nullptr) Save();
}

std::filesystem::path LayoutSwitcher::FileOf(bool editor) const {
    return editor ? EditorLayoutFile(data_folder_) : RuntimeLayoutFile(data_folder_);
}

bool LayoutSwitcher::Activate(bool editor) {
    // Set even when the file turns out unusable, so that the next Save has a place to write.
    active_file_ = FileOf(editor);
    // The library would write its file by path, with the umask's bits, through whatever stands there.
    ImGui::GetIO().IniFilename = nullptr;
    // Loading adds to what the library holds: without this, windows missing from the new text
    // would keep the other view's settings.
    ImGui::ClearIniSettings();
    // The text that was checked is the text that is loaded.
    const std::optional<std::string> text = ReadUsableLayoutFile(active_file_);
    ImGui::LoadIniSettingsFromMemory(text ? text->c_str() : "", text ? text->size() : 0);
    return text.has_value();
}

bool LayoutSwitcher::ActivateStartLayout() { return Activate(editor_active_); }

void LayoutSwitcher::Save() {
    // Before a first frame nothing was laid out: saving would replace the file with an empty layout.
    if (active_file_.empty() || ImGui::GetFrameCount() == 0) return;
    std::size_t size = 0;
    const char* text = ImGui::SaveIniSettingsToMemory(&size);
    // The library raises this flag and leaves lowering it to the program; left up, SaveWhenWanted
    // would write at every call. It is lowered before the write, so a failed write is logged once
    // and not tried again until the next request.
    ImGui::GetIO().WantSaveIniSettings = false;
    std::string refusal;
    if (!hmi::platform::WriteOwnSettingsFile(active_file_, std::string_view(text, size), refusal))
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HMI-Layout",
                                    "布局文件 " + active_file_.string() + " 未保存：" + refusal);
}

void LayoutSwitcher::SaveWhenWanted() {
    if (ImGui::GetIO().WantSaveIniSettings) Save();
}

bool LayoutSwitcher::Follow(bool editor) {
    if (editor == editor_active_) return false;
    // Must come before Activate, which changes the active file and clears the settings: the other
    // way round, the layout being left would be lost.
    Save();
    Activate(editor);
    // The view counts as changed even when its file was unusable; it then starts from an empty
    // layout.
    editor_active_ = editor;
    HmiLogger::Instance().Write(HmiLogLevel::Info, "HMI-Layout", editor ? "layout_mode=editor" : "layout_mode=runtime");
    return true;
}
