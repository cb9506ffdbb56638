#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "model/project/project_model.h"
#include "runtime/widget_action_outcome.h"

struct ImVec2;
struct HmiImage;
struct HmiPrecheckIssue;
struct HmiCheckIssue;
struct HmiAddressReplaceRequest;
struct HmiAddressReplacePreview;
enum class HmiSelectionCommand;

namespace hmi {
class IDeviceSession;
class IoEngine;
struct IoResults;
struct TagReading;
struct WriteCompletion;
struct AlarmEvent;
struct DriverDescriptor;
struct HealthFigures;
class PlcTagIndex;
class AlarmHistoryStore;
class ActionHistoryStore;
class TrendStore;
namespace plant_link {
class PlantLink;
}
struct RuntimeState;
struct DisplayState;
struct VisionState;
struct EditorState;
struct CheckWindowsState;
struct ComponentLibraryState;
// What the I/O engine opens a device's session with: the comm subsystem's own alias, declared
// again here so this header needs none of its headers (the compiler holds the two equal).
using DeviceSessionFactory = std::function<std::unique_ptr<IDeviceSession>(const HmiDevice&)>;
}  // namespace hmi

struct HmiBackupPolicy;
class RuntimeHmi;

// The one application class: the whole editable project model composed with each subsystem's
// state (see composition.cpp for who creates what and the order of teardown). The project model,
// the id counters and the edit history belong to the model code (the base). Instances are not
// copied: whole models move between instances as ProjectSnapshot values.
class RuntimeHmi : public HmiProjectModel {
public:
    explicit RuntimeHmi(hmi::DeviceSessionFactory factory);
    ~RuntimeHmi() override;
    RuntimeHmi(const RuntimeHmi&) = delete;
    RuntimeHmi& operator=(const RuntimeHmi&) = delete;

    static std::unique_ptr<hmi::IoEngine> MakeIoEngine(const hmi::DeviceSessionFactory& factory);

    // Applies the snapshot to the model and drops the editor and runtime state that referred to
    // the replaced one.
    void ApplySnapshot(ProjectSnapshot snapshot) override;

    // The project file. A save replaces the file whole or not at all and never changes the
    // model; an open reads and checks the file in a temporary instance and changes nothing here
    // unless every check passed. Both give one Chinese message on failure, and both point the
    // history stores at the file when they succeed.
    bool SaveProject(const std::filesystem::path& target, std::string& error, const HmiBackupPolicy& backup);
    bool OpenProject(const std::filesystem::path& file, std::string& error);
    // Reads a file into this freshly constructed instance; only OpenProject calls it.
    bool ReadProjectFile(const std::filesystem::path& file, std::string& error);

    // Migration packages, each a background job on copies: the export packs the current model
    // into a new zip, the import unpacks a zip into a new folder; neither touches the live
    // model. The future gives an empty text on success, else the user's message.
    std::future<std::string> ExportPackage(const std::filesystem::path& zip) const;
    std::future<std::string> ImportPackage(const std::filesystem::path& zip,
                                           const std::filesystem::path& destination) const;

    // A blank project in this instance, with the editor, runtime and check state of the
    // previous one dropped.
    void NewProject() override;

    // The windows "外观母版" and "字符串表" (src/editor/windows), drawn by the workspace in editing
    // frames while their open flags are set; the argument is set when the project changed.
    void DrawVisualMasters(bool& modified);
    void DrawStringTable(bool& changed);
    // The new-project wizard's project: the template is built and converted to the canvas aside
    // and swapped in only when complete; on failure nothing here changes and `message` says why.
    bool CreateProjectOnCanvas(int template_number, float width, float height, bool follow_theme, std::string& message);

    // Permission shortcut: the access session grants the engineer role.
    bool HasEngineerRole() const override;
    const HmiAccessConfig& SavedAccess() const override;

    // Project checks.
    std::vector<HmiPrecheckIssue> PrecheckProject() const;
    std::vector<HmiCheckIssue> CompileProject() const;

    // Runtime callbacks.
    void OnAlarmEvent(const hmi::AlarmEvent& event);
    static void OnMomentaryRelease(const hmi::WriteCompletion& completion);
    // Point each history store at the databases of `project_file`, making the store on first
    // use; an offline preview keeps no history.
    void BindAlarmHistory(const std::filesystem::path& project_file);
    void BindActionHistory(const std::filesystem::path& project_file);
    void BindTrendHistory(const std::filesystem::path& project_file);
    // Each history store's refusal of its database, told once: logged here, shown by the caller.
    std::vector<std::string> TakeHistoryRefusals();

    // Production run control: the one switch of field communication, and the one-shot run
    // requests raised by widget actions, taken by the frame loop.
    void SetRunning(bool on);
    bool TakeStartRequest();
    bool TakeStopRequest();
    bool TakeCanvasRequest();

    // The runtime heartbeat, once per frame on the GUI thread: applies what the lanes produced
    // since the last call. True when anything an operator sees changed.
    bool RuntimeTick();
    // The part of the tick that applies one drained batch: write completions, readings with the
    // device online rule, and the live read test's result or time-out.
    bool ApplyIoResults(const hmi::IoResults& results);
    // Brings the I/O engine's lanes in line with the devices and tags; returns at once while
    // their revisions stand.
    void ConfigureIoEngine();
    // The first tag with the id, or null; valid until the tag list changes.
    HmiTag* FindTag(int id);
    // The same look-up for code that only reads: the tag list is not reached for writing.
    const HmiTag* FindTagToRead(int id);
    HmiDevice* FindDevice(int id);

    // Operator writes: checked for role, recipe transfer, field-write approval and running
    // communication, then queued; nothing waits for a device. True when taken or queued.
    bool WriteTagValue(int tag_id, double value, bool momentary = false);
    bool WriteTagText(int tag_id, const std::string& text);
    // Value entry of a value box: checks the typed input against the target captured when the
    // entry opened, then hands one write over; refusals land in the widget's input message.
    bool CommitNumericInput(HmiWidget& widget);
    bool CommitTextInput(HmiWidget& widget);
    // The device a write to the tag goes to: its PLC device, or null.
    HmiDevice* WriteDeviceOf(const HmiTag* tag);
    // Shows a widget action's outcome on the widget for five seconds, logs and records it.
    void ShowWidgetFeedback(HmiWidget& widget, const std::string& text, bool error);
    // Follows an operator's accepted write of a device tag to its completion, so that a failure
    // reaches the widget and the action trace; `value_text` names what was written.
    void FollowOperatorWrite(const HmiWidget& widget, int tag_id, const std::string& value_text, bool release = false);
    // Writes the owed release of every held momentary widget at once, saying why. After the
    // lanes stopped, which release their own held device outputs, only other tags are written
    // and a device output tells what its lane reported.
    void ReleaseHeldButtons(const char* reason, std::vector<hmi::WriteCompletion>* lane_releases = nullptr);
    // Stops field communication's lanes and tells what became of the writes and releases in
    // flight.
    void StopLanes(const char* reason);

    // Access: the per-frame tick of the session, the users and permissions page (drawn every
    // frame, also closed: it watches for input and collects account derivations).
    void TickAccess();
    void DrawAccess(bool& modified);

    // Action trace: the session's newest 200 actions, and its panel.
    void RecordAction(std::string source, std::string text, int level);
    void DrawActionTrace();
    // Back to the first-frame navigation: no page change pending, no popup open, no page
    // entered yet. A new or opened project must not inherit the previous project's popup.
    void ResetPageNavigation();

    // Alarms: one evaluation pass over every rule (each frame and when communication is
    // switched), and the acknowledgement of a rule's raise; false when there was none to
    // acknowledge.
    void EvaluateAlarms();
    bool AcknowledgeAlarm(int rule_id);
    // The window "报警记录": drawn every frame, also closed (a new store error opens it).
    void DrawAlarmHistory();
    void DrawAlarmHistoryRow(const hmi::AlarmEvent& event);
    // Widget actions: a widget's click action with what it came to, the older navigation
    // setting of buttons, the page permission rule and the run requests.
    hmi::ActionOutcome RunWidgetAction(HmiWidget& widget, bool pressed, bool released, bool commit);
    bool RunNavigationButton(int widget_id);
    bool CanOpenPage(const HmiPage& page);
    bool RequestRunStartStop(HmiWidget& widget, bool start);
    // Event actions: a binding run as a click of a temporary widget when the event may run its
    // action; false when the event kind refuses it.
    bool RunDeviceEventAction(HmiDevice& device, const HmiMacroStep& binding, const char* label);
    bool RunAlarmEventAction(const HmiAlarmRule& rule, const HmiMacroStep& binding, const char* label);
    bool RunTagChangeAction(const HmiTag& tag);
    bool RunPageEvent(const HmiPage& page, const HmiMacroStep& binding, const char* label);

    // Widget state rules: the display and interaction conditions over the live tags, and texts
    // of the string table in the runtime language.
    bool DisplayConditionMet(const HmiWidget& widget);
    bool InteractionAllowed(const HmiWidget& widget);
    std::string ResolveText(int text_id, const std::string& fallback) const;
    std::string WidgetText(const HmiWidget& widget) const;

    // Runtime display: the page with its ribbon, tabs and widgets (or, with `popup_body`, the body
    // of the popup window), the popup window, and the alarm table widget drawn at the cursor.
    void DrawRuntimePage(bool designer, bool& modified, bool popup_body);
    // Records the faces of the runtime page about to be shown, as a project opens.
    void RehearseRuntimePage();
    // Between frames of the runtime view: a slice of the faces of the pages not shown, when due.
    void RehearseOtherRuntimePages();
    void DrawPopupPage(bool editor_mode, bool& modified);
    void DrawAlarmTable(const HmiWidget& widget, float scale, bool preview);
    std::string CurrentPageName() const;

    // Direct-address widgets: their hidden read and write tags follow the widgets' addresses.
    // The whole pass revisits only widgets whose direct address, bindings or tags changed, and
    // a hidden tag is removed as soon as no widget uses it.
    void SyncDirectAddressTags(HmiWidget& widget);
    void EnsureDirectAddressTag(const HmiWidget& widget, int& field, int device_id, const std::string& area, int number,
                                bool writable, const char* suffix);
    void SyncAllDirectAddressTags();
    // Removes hidden tags that no record of the project refers to; true when one went.
    bool RemoveOrphanDirectAddressTags();

    // Shell set-up: the recommended editor layout to rebuild, and the runtime display's host
    // callbacks (replacing the ones installed before).
    void SetEditorLayoutPreset(int preset);
    void InstallHostCallbacks(std::function<HmiImage(const std::filesystem::path& path)> load,
                              std::function<std::filesystem::path()> choose, std::function<void()> clear);

    // Recipes and trends: the signature that pins a tag's route, and the pre-flight of a
    // recipe download.
    std::string TagBindingSignature(const HmiTag& tag) const;
    bool ValidateRecipeTransfer(const HmiRecipe& recipe, std::string& message) const;
    // Binds the item to the tag; on refusal the item may be half changed (the page binds a copy)
    // and `recipe_status` says why when the binding could never be saved.
    bool BindRecipeItem(HmiRecipeItem& item, int tag_id);
    // Starts downloading the recipe for an engineer on the running runtime page; false with the
    // reason otherwise (`message` untouched when no recipe has the id). One step per frame.
    bool StartRecipeTransfer(int recipe_id, std::string& message);
    void StepRecipeTransfer();
    // The editor is shown to an engineer this frame (set by the workspace); no download then.
    bool editing_enabled = false;
    // The recipe page "配方管理": definitions, binding, exchange file and download.
    void DrawRecipes(bool editing, bool& modified);
    // "读取当前值": the recipe takes its tags' fresh values, all or none; false with the reason in
    // `recipe_status`.
    bool FillRecipeFromCurrentValues(HmiRecipe& recipe);
    // The in-app chooser of a recipe file to write (save) or read (installed by the shell).
    std::function<std::filesystem::path(bool save)> choose_recipe_file;
    // One trend sampling check; the runtime tick's last step.
    void SampleTrends();
    // The trend page "趋势记录": settings in the editor, live or recorded samples as a chart.
    void DrawTrends(bool editing, bool& modified);
    // The in-app chooser of a new CSV file (installed by the shell); empty when cancelled.
    std::function<std::filesystem::path()> choose_trend_csv;

    // ---- History stores (created on first use) ----
    std::unique_ptr<hmi::AlarmHistoryStore> alarm_history_store;
    std::unique_ptr<hmi::ActionHistoryStore> action_history_store;
    std::unique_ptr<hmi::TrendStore> trend_store;
    std::unique_ptr<hmi::plant_link::PlantLink> plant_link;

    // ---- Vision link ----
    // The flow and operator combos of an image widget, over vision_sources; true when changed.
    bool DrawFlowNodePicker(HmiWidget& widget);

    // The clock the page animates by (seconds); the GUI clock when not set.
    std::function<double()> animation_clock;

    // ---- Runtime display host callbacks ----
    // A picture reference of the project (relative to the project's folder) through load_image;
    // every failure comes back as the image's error text.
    HmiImage ResolveImage(const std::string& reference);
    // Draws the picture into min..max of the current window in image mode 0 fit, 1 stretch or
    // 2 fill (other values fit); without a picture, the outline and the reason when asked.
    void DrawImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max, bool placeholder);
    // The window "图片资源" while image_resources_open is set; modified is set when it changed a
    // reference.
    void DrawImageResources(bool& modified);
    // Gives the selected image widget, else the current page's background, the reference as one
    // undo step; engineers only, and never to a locked widget or one linked to a visual master.
    // True when the project changed.
    bool SetImageReference(const std::string& reference);
    std::function<std::filesystem::path()> choose_image_file;
    // An SVG file for the editable import; empty when cancelled.
    std::function<std::filesystem::path()> choose_svg_file;
    std::function<void()> clear_image_cache;
    // A save dialog for a new report: the file type's label and the proposed file name; empty
    // when cancelled or when no host installed it.
    std::function<std::filesystem::path(const std::string& type_label, const std::string& proposed_name)>
        choose_report_file;
    // The read-only maintenance board: channels, data quality, alarms, vision, device health.
    void DrawMaintenanceBoard();
    // The PLC tags by device for the board and the communication diagnostics, brought up to date
    // with the records first.
    hmi::PlcTagIndex& PlcTagsByDevice();
    void ExportHealthSnapshot(const hmi::HealthFigures& figures);

    // ---- Editor ----
    // The one control that binds anything to a tag: a combo of the project's tags with a text and
    // a source filter shared by every picker; a write binding refuses read-only tags and vision
    // results. True when the binding was chosen or cleared in this frame.
    bool DrawTagPicker(const char* label, int& binding, bool write_binding);
    // The property panel: the primary widget's fields on four pages, or the current page's
    // settings when no widget is shown; docked ("组态属性") or as the larger window
    // ("控件完整属性") while full_properties_open is set. Edits go straight into the model.
    void DrawProperties(bool& modified, bool full_window);
    // Opens the larger property window in front for a widget (0: the current page's settings),
    // as a double click in the designer or its "属性…" and "页面属性" items ask.
    void OpenProperties(int widget_id);
    // One page enter or leave action under its label: only the actions a page event may run.
    void DrawPageEventAction(const char* label, HmiMacroStep& step, bool& modified);
    // The pickers of the property panel; each raises `modified` when it changed the widget.
    // A widget's direct address: device (also remembered in last_device_id), area of the
    // device's pack and number, checked live against the pack; Modbus devices only.
    void DrawDeviceAreaPicker(const char* prefix, int& device_id, std::string& area, int& number, bool& modified);
    // A string-table entry for a widget text; 0 keeps the widget's own text.
    void DrawTextResourcePicker(const char* label, int& text_id, bool& modified);
    // Every face of a kind (0 button, 1 lamp, 2 value box, 3 meter) drawn as the widget would
    // look in it; a click stores that face and nothing else.
    void DrawAppearanceGallery(HmiWidget& widget, const char* popup, int& face_style, int kind, bool& modified);
    // Selects the widget alone, makes its page current, shows it on the designer's canvas and
    // remembers the property page (0..3) to show for it; false when no widget has the id.
    bool LocateWidget(int widget_id, int property_page);
    // Aligns the selected unlocked widgets of the current page: 0 left, 1 top, 2 right, 3 bottom
    // edges, 4 same width, 5 same height as the first of them in list order. Needs two.
    void AlignSelectedWidgets(int mode, bool& modified);
    // Spaces the selected unlocked widgets of the current page evenly between the outermost two
    // along x or y. Needs three.
    void DistributeSelectedWidgets(bool horizontal, bool& modified);
    // A fresh disconnected copy of the edited project in its own window, replacing the last one;
    // writes there change only its memory and every role check passes.
    void OpenOfflinePreview();
    // The window "批量工具" while batch_tools.open: array copy and the unified appearance.
    void DrawBatchTools(bool& modified);
    // Gives the selected unlocked widgets of the current page the chosen parts of the primary
    // widget's look, as one undo step; false when there is no primary widget.
    bool UnifySelectedAppearance();
    // An edit command on the selected widgets of the current page; `modified` is raised when the
    // project may have changed, never cleared. A paste that would pass a cap of the project file
    // changes nothing and leaves its reason in designer_message.
    void RunSelectionCommand(HmiSelectionCommand command, bool& modified);
    void PasteClipboard(bool& modified);
    // The page manager's commands, each true when the project changed. New and copied pages take
    // ids above every page in use and are refused, with the cap named in `message`, when the
    // project could not be opened again; a deleted page takes its widgets and underlay uses along.
    bool AddNewPage(std::string& message);
    bool CopyPage(int page_id, std::string& message);
    bool DeletePage(int page_id);
    // The designer's gestures in design pixels of the current page. A press picks a resize
    // handle, a widget (with its group) or the empty page for a rubber band and keeps copies of
    // the widgets it may change; a drag moves or resizes from those copies (snapped to 20 when
    // snapping, never left of or above the page origin, never smaller than 16); a release ends
    // the gesture and Escape puts the copies back.
    HmiWidget* FindWidget(int id);
    int DesignerWidgetAt(float x, float y) const;
    const HmiWidget* DesignerHandleWidget() const;
    int DesignerHandleAt(float x, float y) const;
    void PressDesigner(float x, float y, bool ctrl);
    void DragDesigner(float x, float y, bool& modified);
    void ReleaseDesigner(float x, float y);
    void CancelDesignerGesture();
    // A right click: on a widget it joins the selection (alone unless already selected) and
    // becomes the primary widget, true; on the empty page the selection is cleared, false.
    bool RightClickDesigner(float x, float y);
    void NudgeSelection(float dx, float dy, bool& modified);
    // Gives a new widget the look of the last widget of its type on the current page.
    void InheritLastWidgetStyle(HmiWidget& widget);
    // A widget of the type centred on the drop point, named and labelled by its type; false with
    // the cap in `message` when the project could not be opened again.
    bool DropPaletteWidget(int type, float x, float y, std::string& message);
    // The window "运行页面编程器": menus, page row, toolbar, the canvas with its gestures and
    // drops, and the keyboard shortcuts while it has the focus.
    void DrawDesigner(bool& modified);
    // Records the previews of the page the designer shows next, for the canvas of its last frame.
    void RehearseDesignerPage();
    void DrawDesignerMenus(bool& modified);
    // The canvas's right-click menus: one for a widget, one for the page.
    void DrawDesignerContextMenus(bool& modified);
    void ShowDesignerPage(int page_id);
    void RunDesignerKeys(bool& modified);
    // Ctrl+Z undoes (Ctrl+Shift+Z and Ctrl+Y redo) in every editor window unless a text field
    // takes the keys.
    void RunUndoKeys(bool& modified);
    // The window "组态控件": the palette tiles dragged onto the designer, the page manager and
    // the object list of the current page.
    void DrawPalette(bool& modified, bool& devices_open, bool& tags_open);
    void DrawPageManager(bool& modified);
    // Multiplies the selected widgets of the current page in a grid, stepping their direct
    // addresses by `address_step` per copy; all copies or none, one undo step.
    bool ArrayCopyWidgets(int copies, int per_row, float horizontal_spacing, float vertical_spacing, int address_step,
                          std::string& message);
    // The alarm rules exchange file: the export never replaces a file; the import reads and checks
    // the whole file before it replaces the rule list, and is refused while communication runs.
    bool ExportAlarmRulesCsv(const std::filesystem::path& path, std::string& error) const;
    bool ImportAlarmRulesCsv(const std::filesystem::path& path, bool overwrite_same_id, int& imported,
                             std::string& error);
    // The window "报警配置": quick adding in series, filters, sorting, bulk enabling and the rule
    // entries; the adding options and filters live as long as this object.
    void DrawAlarmRules(bool& modified);
    void DrawPlantLinkSettings(bool& modified);
    void AddAlarmRule(bool& modified);
    // The in-app chooser of an alarm rules CSV file: a new file to save, or one to open (installed
    // by the shell); empty when cancelled.
    std::function<std::filesystem::path(bool save)> choose_alarm_csv;
    // The window "受限动作宏".
    void DrawMacros(bool& modified);
    // Raised by the designer (double click, "属性…") to bring the property panel forward.
    // A located widget the canvas scrolls into view on its next frame; 0 none.
    // "查找/替换地址": a preview of every matching direct address with its device check, and an
    // apply of exactly the previewed changes as one undo step, refused when anything changed since.
    HmiAddressReplacePreview PreviewAddressReplace(const HmiAddressReplaceRequest& request) const;
    bool ApplyAddressReplace(const HmiAddressReplacePreview& preview, std::string& message);
    void DrawAddressReplace(bool& modified);
    // The vector library "向量图库" (src/editor/vector): drawn in editing frames while
    // show_vector_library is set. Inserting, replacing a symbol and the SVG import are one undo
    // step each; a refusal changes nothing and says why in `message`.
    void DrawVectorLibrary(bool& modified);
    bool InsertVectorWidget(int symbol, float x, float y, std::string& message);
    bool ReplaceVectorSymbol(int widget_id, int symbol, std::string& message);
    // The drawing's shapes as custom-path widgets centred on the current page (shrunk to 80 % of
    // it when larger), grouped when there are several, and selected.
    bool ImportEditableSvg(const std::string& svg, std::string& message);
    // The modal "路径节点编辑" over the widget path_editor_widget_id; it closes itself when that
    // widget can no longer be edited.
    void DrawPathEditor(bool& modified);
    // Replaces the custom path of an editable custom-path widget of the current page.
    bool SetWidgetCustomPath(int widget_id, const HmiCustomPath& path, std::string& message);

    // ---- Devices and tags ----
    // The window "通信设备管理": devices, their packs, settings, field-write acceptance and OPC UA
    // browse. `modified` is raised whenever the project changed.
    void DrawDevices(bool& open, bool& modified);
    // The editor of a device's online or offline event action.
    void DrawDeviceEventAction(bool& modified, const char* label, HmiMacroStep& binding);
    // Takes over the devices and tags of another project file into this blank project, every
    // acceptance withdrawn and communication off; false with the reason otherwise.
    bool ImportCommunicationFromProject(const std::filesystem::path& file, std::string& message);
    // The window "变量与数据源": tags, their data sources and the tag list import.
    void DrawTags(bool& open, bool& modified);
    // Adds or updates the tags of a CSV or XML tag list for the device; `imported` counts the
    // rows taken. False with the reason in `error`, and then nothing changed.
    bool ImportTagFile(const std::filesystem::path& path, int device_id, int& imported, std::string& error);
    // The in-app choosers of a tag list and of another project (installed by the shell); empty
    // when cancelled.
    std::function<std::filesystem::path()> choose_tag_import_file;
    std::function<std::filesystem::path()> choose_communication_project;

    // ---- Project checks ----
    // The check windows, drawn by the workspace: the connection check and the compile window in
    // editing frames, the others in the editor and the runtime view; each returns at once while
    // its open flag is clear.
    void DrawConnectionCheck();
    void DrawBuildPrecheck();
    void DrawCommDiagnostics();
    void DrawDevicePackageCatalog();
    void DrawDeviceReport();
    // The PLC read test: started by the diagnostics window, stepped once per frame (the editor
    // workspace, or the runtime tick), ended exactly once with a result and a flushed log line.
    void StartPlcReadTest();
    void PollPlcReadTest();
    void FinishPlcReadTest(bool success, std::string text);
    // The communication diagnostics report of the running lanes and the PLC tags.
    bool ExportCommDiagnosticsCsv(const std::filesystem::path& target, std::string& error);
    // The field acceptance checklist: save dialog, build and write; the result in the status.
    void ExportAcceptanceChecklistCsv();
    // The catalogue's offline address trial for one pack: sets the trial result.
    void RunOfflineAddressTrial(const hmi::DriverDescriptor& pack);

    // ---- Project exchange ----
    // The per-user component library: a folder per component holding "component.hmic" (active)
    // or "archived.hmic". Writes need the engineer role; every refusal says why in `message`.
    std::filesystem::path ComponentLibraryDirectory();
    // Active or archived component names, sorted by bytes.
    std::vector<std::string> ScanComponentLibrary(bool archived, std::string& message);
    // Stores the designer's selection (`source_file` empty) or a component file's page as a new
    // component, through a staging folder committed without replacing anything.
    bool StoreLibraryComponent(const std::string& name, const std::filesystem::path& source_file, std::string& message);
    bool SetComponentArchived(const std::string& name, bool restore, std::string& message);
    bool InsertLibraryComponent(const std::string& name, float x, float y, bool linked, std::string& message);
    // Unlinks every widget of the widget's link group; one undo step.
    bool DetachComponentLink(int widget_id, std::string& message);
    // Pushes the library component's look to its syncable linked widgets; one undo step.
    bool UpdateLinkedAppearance(const std::string& name, std::string& message);
    // The window "可复用组件库" while component_library_open is set.
    void DrawComponentLibrary(bool& modified);
    // Host dialogs: a component file to save or open (empty when cancelled), a folder opened in
    // the desktop's file manager, a warning message box.
    std::function<std::filesystem::path(bool save)> choose_component_file;
    std::function<bool(const std::filesystem::path& folder)> open_folder;
    std::function<void(const std::string& text, const std::string& caption)> show_warning;

    // ---- Application shell ----
    int editor_layout_preset = 0;
    bool editor_layout_preset_changed = false;  // the workspace rebuilds the layout, then clears it
    bool standalone_host = false;

    // ---- The subsystems' state, created by the constructor (composition.cpp) ----
    std::unique_ptr<hmi::RuntimeState> runtime_state;
    std::unique_ptr<hmi::DisplayState> display_state;
    std::unique_ptr<hmi::VisionState> vision_state;
    std::unique_ptr<hmi::EditorState> editor_state;
    std::unique_ptr<hmi::CheckWindowsState> check_windows;
    std::unique_ptr<hmi::ComponentLibraryState> component_library;
    // Whole projects of their own: the editor's offline preview and the component library's
    // preview of the selected component.
    std::unique_ptr<RuntimeHmi> offline_preview_instance;
    std::unique_ptr<RuntimeHmi> component_library_preview;

    // ---- Field communication: declared last so the engine stops before the rest goes ----
    hmi::DeviceSessionFactory session_factory;
    std::unique_ptr<hmi::IoEngine> io_engine;
};
