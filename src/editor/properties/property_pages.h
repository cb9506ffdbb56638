#pragma once

#include <string>

class RuntimeHmi;
struct HmiPage;
struct HmiWidget;

// The pages of the property panel, each drawn inside the panel's content region and raising
// `modified` on every change it makes to the model.
namespace hmi::panel {

void DrawPageSettings(RuntimeHmi& hmi, HmiPage& page, bool& modified);
void DrawGeneralPage(RuntimeHmi& hmi, HmiWidget& widget, bool& modified);
void DrawDataPage(RuntimeHmi& hmi, HmiWidget& widget, bool& modified);
void DrawActionPage(RuntimeHmi& hmi, HmiWidget& widget, bool& modified);
void DrawClickActionSection(RuntimeHmi& hmi, HmiWidget& widget, bool& modified);
void DrawAppearancePage(RuntimeHmi& hmi, HmiWidget& widget, bool& modified);

// The button that asks the installed chooser for a picture and stores a chosen path as UTF-8;
// a cancelled dialog or a path that is not valid UTF-8 changes nothing.
bool ChooseImageButton(RuntimeHmi& hmi, const char* label, std::string& field);

// An image widget that shows a vector symbol rather than a picture file.
bool IsVectorWidget(const HmiWidget& widget);

}  // namespace hmi::panel
