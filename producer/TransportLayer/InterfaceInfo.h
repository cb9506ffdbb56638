// One record per card in the System module's interface list.
#pragma once

#include "LibLightController/LibLightController.h"

#include <cstdint>

class CInterfaceLayerLC;

const int IF_INFO_TEXT_SIZE = 64;
const int IF_INFO_MAX_PORTS = 32;

struct INNER_IF_INFO {
    char chInterfaceID[IF_INFO_TEXT_SIZE];
    char chDisplayName[IF_INFO_TEXT_SIZE];
    char chSerialNumber[IF_INFO_TEXT_SIZE];
    char chModelName[IF_INFO_TEXT_SIZE];
    char chManufacturerName[IF_INFO_TEXT_SIZE];
    char chDeviceVersion[IF_INFO_TEXT_SIZE];
    char chUserDefinedName[IF_INFO_TEXT_SIZE];
    uint32_t nPciBus;
    uint32_t nPciDevice;
    uint32_t nPciFunction;
    uint32_t nLocation;
    uint32_t nDevInst;
    uint32_t nPortCount;
    uint32_t nPortIds[IF_INFO_MAX_PORTS];
    CInterfaceLayerLC* pOpenInterface;
    uint32_t nDriverInfo;
    LC_CARD_ENTRY stDevice;
};
