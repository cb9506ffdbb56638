// What the firmware upgrade needs of a card: the image written, the card's progress, a stop.
#pragma once

#include <cstdint>

class IUpgradable {
public:
    virtual ~IUpgradable() = default;
    virtual int32_t WriteFirmware(const uint8_t* pImage, uint32_t nLength) = 0;
    // Progress 0..100 in *pnProgress; the status is the card's own upgrade status or a read failure.
    virtual int32_t GetProgress(int32_t* pnProgress) = 0;
    virtual void Abort() = 0;
};
