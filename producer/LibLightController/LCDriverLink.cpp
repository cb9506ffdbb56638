#include "LibLightController/LCDriverLink.h"

namespace {

ILCDriverLink* g_pDriverLink = nullptr;

}  // namespace

void LibLC_SetDriverLink(ILCDriverLink* pLink) { g_pDriverLink = pLink; }

ILCDriverLink* LibLC_GetDriverLink() { return g_pDriverLink != nullptr ? g_pDriverLink : LC_SystemDriverLink(); }
