// One record per card in the System module's interface list.
#pragma once

#include "LibLightController/LibLightController.h"

#include <cstdint>

class CInterfaceLayerLC;

const int IF_INFO_TEXT_SIZE = 64;
// An interface id is model-serial-location, each text at its longest: kept whole, so no two cards
// share a cut id.
const int IF_INFO_ID_SIZE = 2 * IF_INFO_TEXT_SIZE + 16;
const int IF_INFO_MAX_PORTS = 32;

struct INNER_IF_INFO {
    char chInterfaceID[IF_INFO_ID_SIZE];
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
    // The card's identity as listed, owned by the record: the driver library rewrites its own
    // entries at every enumeration, by any System, so an open must not reach through them.
    char chDevicePath[LC_PATH_BUFFER_SIZE];
    uint32_t nDevicePortCount;
};

// An entry naming the record's card, for opening it; it points into the record, so it serves only
// while the caller holds the record (under the interface-list lock or as its only owner).
inline LC_CARD_ENTRY CardEntryOf(INNER_IF_INFO* pInfo) {
    LC_CARD_ENTRY entry = {};
    entry.nLocation = pInfo->nLocation;
    entry.nDevInst = pInfo->nDevInst;
    entry.nPortCount = pInfo->nDevicePortCount;
    entry.nExtra = pInfo->nDriverInfo;
    entry.pchDevicePath = pInfo->chDevicePath;
    return entry;
}
