/*
 * Forwards the application object's page, popup, alarm table, text, image and held-button members
 * to free functions in hmi. A member that needs the rest of the program builds an AppDisplayHost
 * on its own stack, so that host ends with the call. The model goes along as *this, and what must
 * last from one frame to the next sits in display_state. That pointer is dereferenced without a
 * test, so it has to be set before the members that pass it are called.
 */
#include <imgui.h>

#include "app/display_host.h"
#include "app/runtime_hmi.h"
#include "display/display_state.h"
#include "display/face_rehearsal.h"
#include "display/runtime_display.h"

// The hmi:: qualifier is needed: inside this member the bare name would find the member itself and
// not the free function.
std::string RuntimeHmi::CurrentPageName() const { return hmi::CurrentPageName(*this); }

void RuntimeHmi::DrawRuntimePage(bool designer, bool& modified, bool popup_body) {
    AppDisplayHost host(*this);
    hmi::DrawRuntimePage(*this, *display_state, host, designer, modified, popup_body);
}

void RuntimeHmi::RehearseRuntimePage() {
    AppDisplayHost host(*this);
    hmi::RehearsePageFaces(*this, *display_state, host);
}

void RuntimeHmi::RehearseOtherRuntimePages() {
    AppDisplayHost host(*this);
    hmi::RehearseOtherPageFaces(*this, *display_state, host);
}

void RuntimeHmi::DrawPopupPage(bool editor_mode, bool& modified) {
    AppDisplayHost host(*this);
    hmi::DrawPopupPage(*this, *display_state, host, editor_mode, modified);
}

void RuntimeHmi::DrawAlarmTable(const HmiWidget& widget, float scale, bool preview) {
    AppDisplayHost host(*this);
    hmi::DrawAlarmTable(*this, host, widget, scale, preview);
}

// Passes neither the model nor display_state, so the test sees the widget and whatever the host
// gives it.
bool RuntimeHmi::DisplayConditionMet(const HmiWidget& widget) {
    AppDisplayHost host(*this);
    return hmi::DisplayConditionMet(host, widget);
}

bool RuntimeHmi::InteractionAllowed(const HmiWidget& widget) {
    AppDisplayHost host(*this);
    return hmi::InteractionAllowed(host, widget);
}

std::string RuntimeHmi::ResolveText(int text_id, const std::string& fallback) const {
    return hmi::ResolveText(*this, text_id, fallback);
}

std::string RuntimeHmi::WidgetText(const HmiWidget& widget) const { return hmi::WidgetText(*this, widget); }

// AppRuntimeHost::ReleaseHeldButtons ends up here, which is how runtime code gets at the held
// buttons kept on the display side. The lane_releases pointer is handed on untouched.
void RuntimeHmi::ReleaseHeldButtons(const char* reason, std::vector<hmi::WriteCompletion>* lane_releases) {
    AppDisplayHost host(*this);
    hmi::ReleaseHeldButtons(*this, *display_state, host, reason, lane_releases);
}

HmiImage RuntimeHmi::ResolveImage(const std::string& reference) {
    return hmi::ResolveImage(*this, *display_state, reference);
}

void RuntimeHmi::DrawImage(const std::string& reference, int image_mode, ImVec2 min, ImVec2 max, bool placeholder) {
    hmi::DrawImage(*this, *display_state, reference, image_mode, min, max, placeholder);
}

void RuntimeHmi::DrawImageResources(bool& modified) {
    AppDisplayHost host(*this);
    hmi::DrawImageResources(*this, *display_state, host, modified);
}

bool RuntimeHmi::SetImageReference(const std::string& reference) {
    AppDisplayHost host(*this);
    return hmi::SetImageReference(*this, host, reference);
}
