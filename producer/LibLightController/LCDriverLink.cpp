/*
 * Runs paired driver control calls with timing, and holds the process-wide driver link, which
 * falls back to the system link when none is set.
 */
#include "LibLightController/LCDriverLink.h"

#include "LibLightController/LibLightController.h"

#include <chrono>

namespace {

ILCDriverLink* g_pDriverLink = nullptr;

}  // namespace

uint32_t LC_ElapsedMs(std::chrono::steady_clock::time_point start) {
    // The steady clock keeps the result independent of changes to the system time.
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

void ILCDriverLink::ControlPair(LC_HANDLE hDevice, LC_CONTROL_CALL& first, LC_CONTROL_CALL& second) {
    for (LC_CONTROL_CALL* pCall : {&first, &second}) {
        // The second call runs only if the first succeeded and returned data; status 0 with 0
        // bytes also cancels it.
        if (pCall == &second && (first.nStatus != 0 || first.nReturned == 0)) {
            second.nStatus = LIBLC_ERROR_CANCELED;
            return;
        }
        LC_IO_REQUEST request;
        const auto start = std::chrono::steady_clock::now();
        pCall->nReturned = 0;
        pCall->nStatus = Control(hDevice, pCall->nCode, pCall->pIn, pCall->nInSize, pCall->pOut, pCall->nOutSize,
                                 &pCall->nReturned, pCall->nTimeoutMs, &request);
        pCall->nElapsedMs = LC_ElapsedMs(start);
    }
}

// Only the pointer is stored, so the link must outlive its use; null restores the system link.
void LibLC_SetDriverLink(ILCDriverLink* pLink) { g_pDriverLink = pLink; }

ILCDriverLink* LibLC_GetDriverLink() { return g_pDriverLink != nullptr ? g_pDriverLink : LC_SystemDriverLink(); }
