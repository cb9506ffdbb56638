// The DataStream level: reachable only through a Device, so no DataStream handle ever exists.
#pragma once

#include "HandleFactory/HandleObject.h"

class CDataStreamLayer : public CHandleObject {};
