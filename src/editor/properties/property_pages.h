#pragma once

#include <string>

class HmiProjectModel;
struct HmiPage;
struct HmiWidget;

namespace hmi {
struct EditorState;
class PropertyHost;
}  // namespace hmi

// The pages of the property panel, each drawn inside the panel's content region and raising
// `modified` on every change it makes to the model.
namespace hmi::panel {

// What every page draws over: the project, the editor's state and the panel's host.
struct Panel {
    HmiProjectModel& model;
    EditorState& editor;
    PropertyHost& host;
};

void DrawPageSettings(const Panel& panel, HmiPage& page, bool& modified);
void DrawGeneralPage(const Panel& panel, HmiWidget& widget, bool& modified);
void DrawDataPage(const Panel& panel, HmiWidget& widget, bool& modified);
void DrawActionPage(const Panel& panel, HmiWidget& widget, bool& modified);
void DrawClickActionSection(const Panel& panel, HmiWidget& widget, bool& modified);
void DrawAppearancePage(const Panel& panel, HmiWidget& widget, bool& modified);

// The button that asks the installed chooser for a picture and stores a chosen path as UTF-8;
// a cancelled dialog or a path that is not valid UTF-8 changes nothing.
bool ChooseImageButton(PropertyHost& host, const char* label, std::string& field);

// An image widget that shows a vector symbol rather than a picture file.
bool IsVectorWidget(const HmiWidget& widget);

}  // namespace hmi::panel
