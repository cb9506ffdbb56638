/*
 * Keeps one record per thread that bounds overwrite while they live and put back when they end, so
 * nested bounds need no list. Requests ask AllowedMs for their wait and report back through the
 * Note calls, which change the record only while a bound is active. The time of the last answer
 * alone is shared by all threads.
 */
#include "LibLightController/LCRequestBound.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

const uint32_t WAIT_FOREVER = 0xFFFFFFFF;

int64_t SteadyNowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// When any thread last heard the driver; none before the first answer.
std::atomic<int64_t> g_lastAnswerMs{INT64_MIN};

}  // namespace

CLCRequestBound::STATE& CLCRequestBound::ThreadState() {
    static thread_local STATE state;
    return state;
}

CLCRequestBound::CLCRequestBound(uint32_t nLimitMs, uint32_t nFloorMs) : m_outer(ThreadState()) {
    STATE& state = ThreadState();
    state.bActive = true;
    if (nFloorMs != 0) state.nFloorMs = nFloorMs;
    if (nLimitMs != WAIT_FOREVER) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(nLimitMs);
        state.end = state.bEnds ? std::min(state.end, end) : end;
        state.bEnds = true;
    }
    // The failure record starts anew, while bUnanswering stays as the outer bound left it.
    state.nFailedStatus = 0;
}

// Must run on the constructing thread, inner bounds first, since it writes the saved outer state
// back over the thread's record.
CLCRequestBound::~CLCRequestBound() {
    STATE& state = ThreadState();
    const bool bUnanswering = state.bUnanswering;
    const int nFailedStatus = state.nFailedStatus;
    state = m_outer;
    state.bUnanswering = state.bActive && (state.bUnanswering || bUnanswering);
    if (state.bActive && state.nFailedStatus == 0) state.nFailedStatus = nFailedStatus;
}

uint32_t CLCRequestBound::AllowedMs(uint32_t nWaitMs) {
    const STATE& state = ThreadState();
    if (!state.bActive) return nWaitMs;
    if (state.bUnanswering) return 0;
    if (!state.bEnds) return nWaitMs;
    const auto nLeftUs =
        std::chrono::duration_cast<std::chrono::microseconds>(state.end - std::chrono::steady_clock::now()).count();
    // Rounds up, so 1 us left still gives 1 ms; the cap keeps a long finite rest from reading as
    // WAIT_FOREVER.
    const uint32_t nLeftMs =
        nLeftUs <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>((nLeftUs + 999) / 1000, WAIT_FOREVER - 1));
    // With 30 ms left and a floor of 200, a wait of 5000 becomes 200 and one of 100 stays 100.
    return std::min(nWaitMs, std::max(nLeftMs, state.nFloorMs));
}

void CLCRequestBound::NoteUnanswered() {
    STATE& state = ThreadState();
    if (state.bActive) state.bUnanswering = true;
}

void CLCRequestBound::NoteAnswered() { g_lastAnswerMs.store(SteadyNowMs(), std::memory_order_relaxed); }

bool CLCRequestBound::AnsweredWithin(uint32_t nMs) {
    const int64_t nLast = g_lastAnswerMs.load(std::memory_order_relaxed);
    // INT64_MIN is ruled out first, as subtracting it would overflow.
    return nLast != INT64_MIN && SteadyNowMs() - nLast <= static_cast<int64_t>(nMs);
}

bool CLCRequestBound::Unanswering() {
    const STATE& state = ThreadState();
    return state.bActive && state.bUnanswering;
}

void CLCRequestBound::NoteFailedRequest(int nStatus) {
    STATE& state = ThreadState();
    if (state.bActive && state.nFailedStatus == 0) state.nFailedStatus = nStatus;
}

int CLCRequestBound::FailedRequestStatus() { return ThreadState().nFailedStatus; }
