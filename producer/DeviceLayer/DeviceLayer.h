// The Device level. A light-controller card has no device behind it: the Interface module
// refuses to attach one, so no Device handle is ever handed out.
#pragma once

#include "HandleFactory/HandleObject.h"

class CDeviceLayer : public CHandleObject {};

class CDeviceLayerLC : public CDeviceLayer {};
