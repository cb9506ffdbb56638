// A bound over every driver request a thread makes while it lives. A close or a listing asks the
// driver several times: against a driver that stopped answering, the first request that waits out
// its wait marks the driver unanswering, and the thread's further requests within the bound are
// sent but not waited for. Such a call then costs one request's wait in all, never one per request.
// A bound also keeps the first request of its own that failed without the driver's answer, so that
// a call can tell a failure of the way to the driver from what the driver answered.
#pragma once

#include <chrono>
#include <cstdint>

class CLCRequestBound {
public:
    // No request of the thread waits past nLimitMs from now (0xFFFFFFFF: no end of its own), except
    // that each may still wait up to nFloorMs: a call whose limit is short or spent still hears
    // the driver's prompt answers, while a driver that stops answering costs it one floor at most.
    // Bounds nest: an inner one keeps the nearer end and the outer floor unless it gives one, and
    // a driver found unanswering stays so for the outer ones.
    explicit CLCRequestBound(uint32_t nLimitMs = 0xFFFFFFFF, uint32_t nFloorMs = 0);
    ~CLCRequestBound();
    CLCRequestBound(const CLCRequestBound&) = delete;
    CLCRequestBound& operator=(const CLCRequestBound&) = delete;

    // How much of nWaitMs a request of the calling thread may wait now (0xFFFFFFFF: without end).
    static uint32_t AllowedMs(uint32_t nWaitMs);
    // A request of the calling thread waited out its wait without the driver's answer.
    static void NoteUnanswered();
    // A request of any thread got the driver's answer.
    static void NoteAnswered();
    // Whether a request of any thread got the driver's answer within the last nMs.
    static bool AnsweredWithin(uint32_t nMs);
    // A request of the calling thread has waited out its wait within the bound: asking the driver
    // again within it would only send requests that are not waited for.
    static bool Unanswering();
    // A request of the calling thread failed without the driver's answer (nStatus: why): timed out,
    // its connection broke, or this side lacked what it needed. Not a missing driver service, which
    // is an answer: no card.
    static void NoteFailedRequest(int nStatus);
    // The status of the first request noted failed since the innermost bound of the calling thread
    // began; 0 when none was.
    static int FailedRequestStatus();

private:
    struct STATE {
        bool bActive = false;
        bool bEnds = false;
        std::chrono::steady_clock::time_point end;
        uint32_t nFloorMs = 0;
        bool bUnanswering = false;
        int nFailedStatus = 0;
    };
    static STATE& ThreadState();
    STATE m_outer;
};
