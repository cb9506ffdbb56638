/*
 * Connects the property panel, the pickers and the vector drawing tools to the application object.
 * Members that need the rest of the program build an AppPropertyHost or an AppVectorHost for the
 * length of one call; the others get by with the model and the editor state. Edits come back
 * through reference parameters, with modified telling the caller that something changed.
 */
#include "app/runtime_hmi.h"

#include "app/property_host.h"
#include "app/vector_host.h"
#include "editor/editor_state.h"
#include "editor/properties/property_panel.h"
#include "editor/properties/property_pickers.h"
#include "editor/vector/path_editor_window.h"
#include "editor/vector/vector_library_window.h"
#include "editor/vector/vector_widget_operations.h"

// The chosen tag is written to binding, and the return value is the picker's own answer. There is
// no modified flag here, so the caller has to mark the project changed.
bool RuntimeHmi::DrawTagPicker(const char* label, int& binding, bool write_binding) {
    AppPropertyHost host(*this);
    return hmi::DrawTagPicker(*this, *editor_state, host, label, binding, write_binding);
}

void RuntimeHmi::DrawProperties(bool& modified, bool full_window) {
    AppPropertyHost host(*this);
    hmi::DrawProperties(*this, *editor_state, host, modified, full_window);
}

// Touches the editor state only: the id is noted there, and the panel itself is drawn by
// DrawProperties.
void RuntimeHmi::OpenProperties(int widget_id) { hmi::OpenProperties(*editor_state, widget_id); }

void RuntimeHmi::DrawPageEventAction(const char* label, HmiMacroStep& step, bool& modified) {
    AppPropertyHost host(*this);
    hmi::DrawPageEventAction(*this, *editor_state, host, label, step, modified);
}

// The choice comes back in three separate references, device_id, area and number, so the caller
// must keep them together as one address.
void RuntimeHmi::DrawDeviceAreaPicker(const char* prefix, int& device_id, std::string& area, int& number,
                                      bool& modified) {
    AppPropertyHost host(*this);
    hmi::DrawDeviceAreaPicker(*this, host, prefix, device_id, area, number, modified);
}

void RuntimeHmi::DrawTextResourcePicker(const char* label, int& text_id, bool& modified) {
    hmi::DrawTextResourcePicker(*this, label, text_id, modified);
}

// Uses nothing of the application object. The face_style to change is passed apart from the
// widget, which lets a caller offer the gallery for whichever style field it wants.
void RuntimeHmi::DrawAppearanceGallery(HmiWidget& widget, const char* popup, int& face_style, int kind,
                                       bool& modified) {
    hmi::DrawAppearanceGallery(widget, popup, face_style, kind, modified);
}

void RuntimeHmi::DrawVectorLibrary(bool& modified) {
    AppVectorHost host(*this);
    hmi::DrawVectorLibrary(*this, *editor_state, host, modified);
}

// Gets the editor state, unlike ReplaceVectorSymbol, which finds an existing widget by its id and
// needs the model alone.
bool RuntimeHmi::InsertVectorWidget(int symbol, float x, float y, std::string& message) {
    return hmi::InsertVectorWidget(*this, *editor_state, symbol, x, y, message);
}

bool RuntimeHmi::ReplaceVectorSymbol(int widget_id, int symbol, std::string& message) {
    return hmi::ReplaceVectorSymbol(*this, widget_id, symbol, message);
}

bool RuntimeHmi::ImportEditableSvg(const std::string& svg, std::string& message) {
    return hmi::ImportEditableSvg(*this, *editor_state, svg, message);
}

void RuntimeHmi::DrawPathEditor(bool& modified) { hmi::DrawPathEditor(*this, *editor_state, modified); }

// Works by widget id and takes no editor state, so it does not depend on the path editor being
// open.
bool RuntimeHmi::SetWidgetCustomPath(int widget_id, const HmiCustomPath& path, std::string& message) {
    return hmi::SetWidgetCustomPath(*this, widget_id, path, message);
}
