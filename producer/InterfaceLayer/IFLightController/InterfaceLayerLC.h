// The Interface module of one light-controller card: its GenCP channel and register port.
#pragma once

#include "InterfaceLayer/InterfaceLayer.h"

class CInterfaceLayerLC : public CInterfaceLayer {
public:
    ~CInterfaceLayerLC() override;

    int32_t Init(CTransportLayer* pParent, const char* sIfaceID, uint32_t nAccess) override;
    int32_t DeInit() override;
    int32_t Read(uint64_t iAddress, void* pBuffer, size_t* piSize) override;
    int32_t Write(uint64_t iAddress, const void* pBuffer, size_t* piSize) override;

private:
    int32_t OpenGenCPChannel(uint32_t nAccess);
    // Whether the card reached is the one the id names: another may answer at a listed path since.
    int32_t CheckCardIdentity();
};
