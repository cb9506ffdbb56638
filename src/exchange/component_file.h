#pragma once

#include <filesystem>
#include <string>
#include <vector>

class HmiProjectModel;
namespace hmi {
class ExchangeHost;
}

// A component file (".hmic") is a project file with one page: the selected widgets moved to the
// page's top left corner, with the tags, devices (disabled), string entries and images they
// need. Each operation makes its own temporary model and never touches the live model's
// communication.

// Writes the selected widgets of the model's current page into `file`, replacing it.
bool ExportComponentFile(const HmiProjectModel& model, const std::vector<int>& selected_widget_ids,
                         const std::filesystem::path& file, std::string& message);

// Merges `file` into the current page with the component's top left corner at (x, y): new ids,
// devices disabled and renamed, tags renamed and marked for checking, string entries shared by
// key, groups kept among themselves. A non-empty `link_source` makes the widgets a linked
// instance of that library component. One undo step; every refusal changes nothing.
bool InsertComponent(HmiProjectModel& model, hmi::ExchangeHost& host, const std::filesystem::path& file, float x,
                     float y, const std::string& link_source, std::string& message);

// An independent copy: what a library entry dropped on the canvas inserts.
bool InsertComponentFile(HmiProjectModel& model, hmi::ExchangeHost& host, const std::filesystem::path& file, float x,
                         float y, std::string& message);

// A relative picture reference of a component file made absolute against the file's folder, so
// that the project's next save copies the picture into its own assets; read as the display reads
// references (backslashes separate, a drive or share reference is left for the save to name).
std::string AbsoluteComponentImageReference(const std::string& reference, const std::filesystem::path& folder);

// The designer's component file dialog: save the selection, or insert a file at the designer's
// insert position. Failures are logged and shown in a warning.
void ComponentFileAction(HmiProjectModel& model, hmi::ExchangeHost& host, bool save, bool& modified);
