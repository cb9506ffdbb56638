#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/project/block_measures.h"
#include "model/project/model_revisions.h"
#include "model/project/project_snapshot.h"
#include "model/project/record_list.h"
#include "model/project/shared_snapshot.h"
#include "model/records/all_records.h"

// The editable project as the model code sees it: the records, the id counters, the edit
// history and the state of the two model windows, with the operations over them. The
// application object builds on it; the two virtual steps let it drop its own state whenever the
// model is replaced (undo, redo, a new project or template).
class HmiProjectModel {
public:
    static constexpr std::size_t kMaxUndoSteps = 64;
    static constexpr std::size_t kMaxVisualMasters = 512;
    static constexpr int kMaxId = 2147483646;
    static constexpr std::size_t kMaxLocalizedKeyBytes = 96;
    static constexpr std::size_t kMaxLocalizedTextBytes = 4096;

    HmiProjectModel();
    virtual ~HmiProjectModel();
    HmiProjectModel(const HmiProjectModel&) = delete;
    HmiProjectModel& operator=(const HmiProjectModel&) = delete;

    // Snapshots, edit transactions, undo and redo.
    ProjectSnapshot CaptureSnapshot() const;
    // The snapshot of a model about to be discarded, such as the one a file was opened into:
    // its records are moved out instead of copied.
    ProjectSnapshot TakeSnapshot();
    // Taken by value: a snapshot handed over as a temporary is moved in, not copied.
    virtual void ApplySnapshot(ProjectSnapshot snapshot);
    void BeginEdit();
    bool CommitEdit();
    // A new history for a model that was just made or opened: the stacks are emptied and an open
    // transaction closes unrecorded. The live records are shared now, as part of replacing the
    // project, so the first edit transaction costs what every later one does instead of copying
    // the whole project in the first editing frame.
    void StartHistory();
    bool Undo();
    bool Redo();
    // The change as one undo step of its own: a frame's open transaction is committed first and
    // reopened afterwards, so later edits in the frame are recorded too. True when it changed
    // the model.
    bool RunEditStep(const std::function<void()>& change);
    // After a save to `file`: the model takes the image references the file now holds (stored,
    // from each reference as the model held it) and the file as its place, so that it equals
    // what reopening the file would give. Neither an edit nor an undo step: an open transaction
    // is committed first and reopened on the new references.
    void AdoptSavedFile(const std::filesystem::path& file, const std::unordered_map<std::string, std::string>& stored);

    // The revision of each record collection. Every path that changes records moves the
    // revisions of what it changed; runtime fields (values, statuses, feedback, live alarm
    // state) never do. Code that changes records outside an edit transaction, a snapshot or a
    // project operation marks what it changed.
    const ModelRevisions& Revisions() const { return revisions_; }
    void MarkChanged(CollectionMask collections) { revisions_.Move(collections); }

    // The live records as the edit history last shared them: every block a record list has not
    // marked as touched since holds the records of the same block here.
    const SharedSnapshot& SharedLive() const { return shared_live_; }
    // What the project file size bound worked out per shared block, kept for the next check.
    mutable ProjectBlockMeasures file_size_measures;

    // Whole-project operations without a file.
    virtual void NewProject();
    void CreateSampleProject();
    void CreateFromTemplate(int template_number);
    bool ConfigureCanvas(float width, float height, bool follow_theme, std::string& message);
    void AddSampleTag(int id, std::string name, int value_type, double initial_value, bool writable);
    HmiWidget& AddTemplateWidget(int type, int page_id, float x, float y, float width, float height, std::string name,
                                 std::string text);

    // Visual masters; each change is exactly one undo step and needs the engineer role, which
    // the application's access session grants.
    virtual bool HasEngineerRole() const = 0;
    // The access configuration a save writes beside the records; an empty one by default.
    virtual const HmiAccessConfig& SavedAccess() const;
    HmiWidget CopyWidgetWithMaster(const HmiWidget& widget) const;
    int CreateVisualMaster(int widget_id, const std::string& name, std::string& error);
    bool LinkVisualMaster(int widget_id, int master_id, std::string& error);
    bool UpdateVisualMaster(int master_id, int widget_id, std::string& error);
    bool DeleteVisualMaster(int master_id, std::string& error);
    bool RenameVisualMaster(int master_id, const std::string& name, std::string& error);
    int CountMasterLinks(int master_id) const;

    // String table. Adding and removing an entry are one undo step each.
    void EditLocalizedText(int id);
    int AddLocalizedText();
    int CountLocalizedTextReferences(int id) const;
    // Applies the edit buffers to the selected entry unless its key is empty or used by
    // another entry; the refusal lands in string_table_error and the buffers stay as typed.
    // Typing is recorded by the surrounding edit transaction.
    bool StoreLocalizedTextEdit();
    // Removes an entry no widget refers to, and selects nothing.
    bool RemoveLocalizedText(int id);

    // ---- Project model ----
    // Reading a record list is free; writing goes through its marking members, so an edit
    // transaction compares only the blocks of records that were reached for writing.
    // The project's one file name, absolute, links resolved; empty for a project never saved. Set
    // where a project is read, saved or handed over whole; pictures resolve against its folder.
    const std::filesystem::path& ProjectFile() const { return project_file_; }
    std::filesystem::path ProjectFolder() const { return project_file_.parent_path(); }
    void SetProjectFile(const std::filesystem::path& file);
    // The permission bits the project's file had when it was read (none for a project never read):
    // a save that cannot take the bits of the file it replaces is never wider than these.
    const std::optional<unsigned>& OpenedPermissions() const { return opened_permissions_; }
    void SetOpenedPermissions(std::optional<unsigned> permissions) { opened_permissions_ = permissions; }
    RecordList<HmiDevice> devices;
    RecordList<HmiTag> tags;
    RecordList<HmiWidget> widgets;
    RecordList<HmiVisualMaster> visual_masters;
    RecordList<HmiLocalizedText> localized_texts;
    int runtime_language = 0;
    RecordList<HmiPage> pages;
    RecordList<HmiAlarmRule> alarms;
    RecordList<HmiRecipe> recipes;
    RecordList<HmiMacro> restricted_macros;
    std::vector<std::uint32_t> favorite_colors;
    std::vector<std::string> text_library;
    std::string bound_vision_project;
    HmiTrendConfig trend;
    HmiPlantLinkConfig plant_link;
    int current_page_id = 1;
    int last_device_id = 0;

    // Id counters: each holds the next id to hand out and only grows while a project is open.
    int next_device_id = 1;
    int next_tag_id = 1;
    int next_widget_id = 1;
    int next_page_id = 2;
    int next_component_instance_id = 1;
    int next_alarm_id = 1;
    int next_group_id = 1;
    int next_visual_master_id = 1;
    int next_recipe_id = 1;
    int next_restricted_macro_id = 1;

    // ---- Edit history ----
    // The steps share every block of records they have in common with each other and with the
    // live model's last shared copy.
    SharedSnapshot edit_before;
    bool edit_pending = false;
    std::vector<SharedSnapshot> undo_stack;
    std::vector<SharedSnapshot> redo_stack;
    std::uint64_t edit_generation = 0;

    // ---- Visual master window ----
    bool show_visual_masters = false;
    int selected_master_id = 0;
    std::string master_name_edit;
    std::string master_message;

    // ---- String table window ----
    bool string_table_open = false;
    int string_table_selected_id = 0;
    bool string_table_loaded = false;
    // The texts the window edits, whole: a stored text is never cut to a buffer.
    std::string string_table_key;
    std::string string_table_chinese;
    std::string string_table_english;
    std::string string_table_error;

private:
    std::filesystem::path project_file_;
    std::optional<unsigned> opened_permissions_;
    ModelRevisions revisions_;
    // The live records as last shared: a new transaction's copy takes every block of it that
    // is still equal instead of copying the records again.
    SharedSnapshot shared_live_;

    // The live records in shared blocks, taking the unchanged ones from shared_live_, which
    // becomes the result; the lists' marks start again from it.
    const SharedSnapshot& ShareLive();

    HmiWidget* FindWidgetOnCurrentPage(int widget_id);
    HmiVisualMaster* FindVisualMaster(int master_id);
    // Repairs every record, or with `touched_only` the blocks written to since the last shared copy.
    std::size_t RepairNonFiniteValues(const SharedSnapshot& reference, bool touched_only);
    template <typename Visit>
    void ForEachRecordList(Visit visit) {
        visit(devices);
        visit(tags);
        visit(widgets);
        visit(visual_masters);
        visit(localized_texts);
        visit(pages);
        visit(alarms);
        visit(recipes);
        visit(restricted_macros);
    }
    void ReloadLocalizedTextEdit();
};

// Removes every entry with the id, keeping the order of the others; returns how many went.
std::size_t EraseLocalizedText(RecordList<HmiLocalizedText>& texts, int id);

// A copy with the ASCII letters A-Z lowered; every other byte unchanged.
std::string ToLowerAscii(const std::string& text);
