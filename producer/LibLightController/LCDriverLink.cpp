#include "LibLightController/LCDriverLink.h"

namespace {

// No kernel driver for the card exists on this platform: no interface is present.
class CNoDriverLink : public ILCDriverLink
{
public:
    int ListInterfaces(std::vector<LC_INTERFACE_INFO>& interfaces) override
    {
        interfaces.clear();
        return 0;
    }
    int Open(const char*, LC_HANDLE*) override { return -4; }
    void Close(LC_HANDLE) override {}
    int Control(LC_HANDLE, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*, uint32_t, LC_IO_REQUEST*) override
    {
        return -4;
    }
    int Cancel(LC_HANDLE, LC_IO_REQUEST*) override { return -5; }
};

CNoDriverLink g_noDriverLink;
ILCDriverLink* g_pDriverLink = &g_noDriverLink;

}  // namespace

void LibLC_SetDriverLink(ILCDriverLink* pLink)
{
    g_pDriverLink = pLink != nullptr ? pLink : &g_noDriverLink;
}

ILCDriverLink* LibLC_GetDriverLink()
{
    return g_pDriverLink;
}
