#pragma once

#include <filesystem>
#include <string>
#include <vector>

class HmiProjectModel;

namespace hmi {

class ExchangeHost;
struct ComponentLibraryState;

// The per-user component library: a folder per component holding "component.hmic" (active) or
// "archived.hmic". Writes need the engineer role; every refusal says why in `message`.
std::filesystem::path ComponentLibraryDirectory(ComponentLibraryState& library);
// Active or archived component names, sorted by bytes.
std::vector<std::string> ScanComponentLibrary(ComponentLibraryState& library, bool archived, std::string& message);
// Stores the designer's selection (`source_file` empty) or a component file's page as a new
// component, through a staging folder committed without replacing anything.
bool StoreLibraryComponent(const HmiProjectModel& model, ComponentLibraryState& library, ExchangeHost& host,
                           const std::string& name, const std::filesystem::path& source_file, std::string& message);
bool SetComponentArchived(const HmiProjectModel& model, ComponentLibraryState& library, const std::string& name,
                          bool restore, std::string& message);
// Whether a library entry's asset folder, when there is one, is a real folder of regular files;
// otherwise false with the user's message.
bool IsPlainLibraryEntry(const std::filesystem::path& entry, std::string& message);
bool InsertLibraryComponent(HmiProjectModel& model, ComponentLibraryState& library, ExchangeHost& host,
                            const std::string& name, float x, float y, bool linked, std::string& message);
// Unlinks every widget of the widget's link group; one undo step.
bool DetachComponentLink(HmiProjectModel& model, int widget_id, std::string& message);
// Pushes the library component's look to its syncable linked widgets; one undo step.
bool UpdateLinkedAppearance(HmiProjectModel& model, ComponentLibraryState& library, ExchangeHost& host,
                            const std::string& name, std::string& message);

}  // namespace hmi
