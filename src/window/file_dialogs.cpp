/*
 * Shows the file and folder choosers as modal ImGui popups and returns the chosen path, or an
 * empty one when nothing was chosen. The public functions pick a kind and a filter for RunChooser,
 * which draws one ChooserView frame after frame until Draw gives an answer. Within the view,
 * double-clicked files, Enter in the name field and the accept button lead to Accept, which
 * answers, enters a folder, asks about replacing or sets a message. The folder of the last answer
 * is shared by later choosers through LastFolder.
 */
#include "window/file_dialogs.h"

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>

#include <imgui.h>

#include "window/file_dialog_rules.h"
#include "window/graphics_device.h"
#include "window/literal_label.h"
#include "window/modal_loop.h"
#include "window/string_input.h"
#include "window/theme_colors.h"

namespace {

namespace fs = std::filesystem;

constexpr float kDialogWidth = 780.0f;
// A typed folder or file name is a path, never saved in the project: bounded by the longest path
// the file system takes.
constexpr StringInput kPathInput{.max_bytes = 4096, .flags = ImGuiInputTextFlags_EnterReturnsTrue};
constexpr float kDialogHeight = 540.0f;
constexpr float kChooserButtonWidth = 110.0f;
const ImVec4 kRefusalColour(0.85f, 0.2f, 0.15f, 1.0f);

fs::path& LastFolder() {
    static fs::path folder;
    return folder;
}

// The remembered folder may have been removed since, so it is checked again before the working
// directory and finally "/" are used.
fs::path StartFolder() {
    if (!LastFolder().empty() && IsDirectory(LastFolder())) return LastFolder();
    std::error_code error;
    const fs::path current = fs::current_path(error);
    return error ? fs::path("/") : current;
}

// The two save kinds look alike and differ in what Accept passes as may_replace.
enum class ChooserKind {
    open_file,
    save_file,
    save_new_file,  // a report: an existing name is refused, never replaced
    folder,
};

// State of one chooser from its opening to its answer. The message and the overwrite question are
// kept in members because ImGui redraws everything each frame.
class ChooserView {
public:
    ChooserView(ChooserKind kind, FileDialogFilter filter, std::string proposed_name = {})
        : kind_(kind),
          filter_(std::move(filter)),
          title_(kind == ChooserKind::save_file || kind == ChooserKind::save_new_file ? "另存为##file_chooser"
                 : kind == ChooserKind::open_file                                     ? "打开##file_chooser"
                                                  : "选择文件夹##file_chooser") {
        // EnterFolder reads kind_ and filter_, which the initialiser list has set by now.
        EnterFolder(StartFolder());
        file_name_ = std::move(proposed_name);
    }

    // One frame; the answer once there is one (an empty path when cancelled).
    std::optional<fs::path> Draw() {
        // Checked each frame, so a popup that ImGui closed without an answer is opened again.
        if (!ImGui::IsPopupOpen(title_)) ImGui::OpenPopup(title_);
        const ImGuiViewport* viewport = ImGui::GetMainViewport();
        ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        // On a viewport 800 wide the limit is 760, so the dialog shrinks from 780 to fit.
        ImGui::SetNextWindowSize(
            ImVec2(std::min(kDialogWidth, viewport->Size.x * 0.95f), std::min(kDialogHeight, viewport->Size.y * 0.95f)),
            ImGuiCond_Always);
        if (!ImGui::BeginPopupModal(
                title_, nullptr,
                ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings))
            return std::nullopt;
        std::optional<fs::path> answer;
        // Sampled before anything is drawn: a question raised later in this frame leaves the flag
        // false until the next one.
        confirm_keys_armed_ = overwrite_target_.has_value();
        DrawLocationRow();
        DrawEntries(answer);
        DrawFooter(answer);
        // The flag still tells that a question was open when the frame began. Without it, the
        // Escape that declines the question in DrawFooter would also cancel the whole chooser.
        if (!answer && !confirm_keys_armed_ && !overwrite_target_ &&
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            answer = fs::path();
        if (answer) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        // Cancelling leaves the remembered folder alone. A chosen folder is remembered itself, a
        // file by its parent.
        if (answer && !answer->empty()) LastFolder() = kind_ == ChooserKind::folder ? *answer : answer->parent_path();
        return answer;
    }

private:
    void EnterFolder(const fs::path& folder) {
        std::error_code error;
        fs::path absolute = fs::absolute(folder, error).lexically_normal();
        if (error) absolute = folder;
        // A trailing separator leaves an empty file name: "/data/" becomes "/data". Otherwise
        // parent_path would only drop the separator and the button for the parent folder would
        // seem to do nothing.
        if (absolute.has_filename() == false && absolute != absolute.root_path()) absolute = absolute.parent_path();
        folder_ = absolute;
        location_ = Utf8Of(folder_);
        // A null filter makes the listing leave out files.
        entries_ = ListFolderEntries(folder_, kind_ == ChooserKind::folder ? nullptr : &filter_);
        // Selection and message belong to the folder just left; file_name_ is kept, so a proposed
        // name survives browsing.
        selected_folder_.clear();
        message_.clear();
    }

    void DrawLocationRow() {
        if (ImGui::Button("上一级") && folder_ != folder_.root_path()) EnterFolder(folder_.parent_path());
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1.0f);
        // With EnterReturnsTrue this holds on Enter, not on each keystroke. A wrong path leaves
        // the listing and the typed text as they are.
        if (InputString("##location", location_, kPathInput)) {
            const fs::path typed = PathOfUtf8(location_);
            if (IsDirectory(typed))
                EnterFolder(typed);
            else
                message_ = "路径不存在：" + location_;
        }
    }

    void DrawEntries(std::optional<fs::path>& answer) {
        // Three rows are kept free below the list for the footer; a negative child height means
        // that much space left at the bottom.
        const float footer = ImGui::GetFrameHeightWithSpacing() * 3.0f;
        ImGui::BeginChild("##entries", ImVec2(0.0f, -footer), true);
        // Entering waits until the loops are done, because EnterFolder replaces the list of
        // folders that is being walked.
        std::optional<fs::path> enter;
        for (const std::string& name : entries_.folders) {
            // AllowDoubleClick reports the second click as well: the first selects the folder, the
            // second enters it.
            if (LiteralSelectable(name + "/", selected_folder_ == name, ImGuiSelectableFlags_AllowDoubleClick)) {
                selected_folder_ = name;
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) enter = folder_ / PathOfUtf8(name);
            }
        }
        for (const std::string& name : entries_.files) {
            if (LiteralSelectable(name, file_name_ == name, ImGuiSelectableFlags_AllowDoubleClick)) {
                file_name_ = name;
                selected_folder_.clear();
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) Accept(answer);
            }
        }
        ImGui::EndChild();
        if (enter) EnterFolder(*enter);
    }

    void DrawFooter(std::optional<fs::path>& answer) {
        if (kind_ == ChooserKind::folder) {
            const std::string chosen = Utf8Of(ChosenFolder());
            ImGui::TextUnformatted(("文件夹：" + chosen).c_str());
        } else {
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted("文件名：");
            ImGui::SameLine();
            ImGui::SetNextItemWidth(-1.0f);
            // Focus is requested once; repeated each frame it would pull the keyboard away from
            // the location field.
            if (first_frame_) ImGui::SetKeyboardFocusHere();
            if (InputString("##file_name", file_name_, kPathInput)) Accept(answer);
        }
        if (!message_.empty())
            TextColoredReadable(kRefusalColour, "%s", message_.c_str());
        else if (kind_ != ChooserKind::folder)
            ImGui::TextDisabled("%s", filter_.label.c_str());
        else
            ImGui::NewLine();

        first_frame_ = false;
        // While the question is open, its two buttons take the place of the accept and cancel
        // buttons.
        if (overwrite_target_) {
            // Keys count from the frame after the question appeared: the Enter that asked it
            // must not answer it.
            const bool yes_key =
                confirm_keys_armed_ &&
                (ImGui::IsKeyPressed('Y', false) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false));
            const bool no_key =
                confirm_keys_armed_ &&
                (ImGui::IsKeyPressed('N', false) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false));
            // The stored path already carries any added extension, so the name is not resolved
            // again.
            if (ImGui::Button("是(Y)", ImVec2(kChooserButtonWidth, 0.0f)) || yes_key) answer = *overwrite_target_;
            ImGui::SameLine();
            if (ImGui::Button("否(N)", ImVec2(kChooserButtonWidth, 0.0f)) || no_key) {
                // Declining keeps the chooser open with the file name intact, ready for another
                // one.
                overwrite_target_.reset();
                message_.clear();
            }
            return;
        }
        const char* accept_label = kind_ == ChooserKind::save_file || kind_ == ChooserKind::save_new_file ? "保存"
                                   : kind_ == ChooserKind::open_file                                      ? "打开"
                                                                     : "选择文件夹";
        if (ImGui::Button(accept_label, ImVec2(kChooserButtonWidth, 0.0f))) Accept(answer);
        ImGui::SameLine();
        // An empty path is an answer and ends the chooser, unlike nullopt, which means that
        // drawing goes on.
        if (ImGui::Button("取消", ImVec2(kChooserButtonWidth, 0.0f))) answer = fs::path();
    }

    fs::path ChosenFolder() const {
        return selected_folder_.empty() ? folder_ : folder_ / PathOfUtf8(selected_folder_);
    }

    // Either sets the answer, which ends the chooser, or leaves it unset and changes what is shown
    // next.
    void Accept(std::optional<fs::path>& answer) {
        if (kind_ == ChooserKind::folder) {
            const fs::path chosen = ChosenFolder();
            // The folder may have vanished since it was listed.
            if (IsDirectory(chosen))
                answer = chosen;
            else
                message_ = "路径不存在：" + Utf8Of(chosen);
            return;
        }
        const FileChoice choice = ResolveFileChoice(folder_, file_name_, kind_ != ChooserKind::open_file, filter_,
                                                    kind_ == ChooserKind::save_file);
        switch (choice.status) {
        case FileChoiceStatus::accepted: answer = choice.path; return;
        case FileChoiceStatus::is_folder:
            EnterFolder(choice.path);
            // The typed name was the folder just entered, so it is no use as a file name there.
            // Returning here also keeps the message cleared by EnterFolder.
            file_name_.clear();
            return;
        // Goes on to the message below, whose text is the question itself.
        case FileChoiceStatus::confirm_overwrite: overwrite_target_ = choice.path; break;
        case FileChoiceStatus::empty_name:
        case FileChoiceStatus::name_taken:
        case FileChoiceStatus::folder_missing:
        case FileChoiceStatus::file_missing: break;
        }
        message_ = FileChoiceMessage(choice);
    }

    ChooserKind kind_;
    FileDialogFilter filter_;
    // Points to a string literal, so nothing has to be freed; ImGui does not display the part from
    // "##" on.
    const char* title_;
    fs::path folder_;
    std::string location_;
    FolderEntries entries_;
    // A bare name within folder_; when empty, the current folder itself is the choice.
    std::string selected_folder_;
    std::string file_name_;
    std::string message_;
    std::optional<fs::path> overwrite_target_;
    bool first_frame_ = true;
    bool confirm_keys_armed_ = false;
};

fs::path RunChooser(GraphicsDevice& owner, ChooserKind kind, FileDialogFilter filter, std::string proposed_name = {}) {
    ChooserView view(kind, std::move(filter), std::move(proposed_name));
    std::optional<fs::path> answer;
    const bool shown = RunModalLoop(owner, [&] {
        answer = view.Draw();
        return answer.has_value();
    });
    // When the loop reports false there may be no answer to read, so the caller gets the same
    // empty path as after a cancel.
    return shown ? *answer : fs::path();
}

}  // namespace

fs::path ChooseFile(GraphicsDevice& owner, bool save, bool images, bool package) {
    return RunChooser(owner, save ? ChooserKind::save_file : ChooserKind::open_file, FileFilterFor(images, package));
}

fs::path ChooseFileOfType(GraphicsDevice& owner, bool save, FileDialogFilter filter, std::string proposed_name) {
    return RunChooser(owner, save ? ChooserKind::save_file : ChooserKind::open_file, std::move(filter),
                      std::move(proposed_name));
}

fs::path ChooseNewFileOfType(GraphicsDevice& owner, FileDialogFilter filter, std::string proposed_name) {
    return RunChooser(owner, ChooserKind::save_new_file, std::move(filter), std::move(proposed_name));
}

// The empty filter is harmless: for this kind the listing gets none, the footer shows no label and
// Accept returns before resolving a name.
fs::path ChooseFolder(GraphicsDevice& owner) { return RunChooser(owner, ChooserKind::folder, {}); }
