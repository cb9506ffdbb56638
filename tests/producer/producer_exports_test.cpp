/*
 * Calls the producer library as a consumer would, with simulated cards behind it, and checks
 * return codes, the last error text and what arrived at the card. The fixture initialises the
 * library and opens a System before each test, and a test opens an Interface from that System when
 * it needs one. Commands to the simulator change registers, inject faults, push event packets or
 * halt the driver while handles are open. Later tests build on the same fixture for events,
 * firmware upgrades and a driver that stops answering.
 */
#include "event_packets.h"
#include "producer_library.h"
#include "simulated_cards.h"
#include "support/scheduler_times.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <thread>

namespace {

// Each text starts with its numeric code and one blank. Expect relies on that blank to cut out the
// code.
const std::string kNotImplemented = "-1003 Requested operation not implemented";
const std::string kInUse = "-1004 Requested resource is already in use";
const std::string kNotAllowed = "-1005 Requested operation is not allowed";
const std::string kBadHandle = "-1006 Given handle does not support the operation";
const std::string kBadId = "-1007 ID could not be connected to a resource";
const std::string kBadParameter = "-1009 One of the parameter given was not valid or out of range";
const std::string kBadAddress = "-1015 A given address is out of range or invalid for internal reasons";
const std::string kTooSmall = "-1016 A provided buffer is too small to receive the expected amount of data";
const std::string kBadIndex = "-1017 A provided index referencing a Producer internal object is out of bounds";

// The order of the members matters: cards is declared before lib, so it is built first and
// destroyed last, and the simulated cards outlive the library that talks to them.
class ProducerExports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(lib.GCInitLib(), 0);
        // OpenSystem fills in the handle and returns the id of an interface, which the tests use
        // as their first card.
        firstId = lib.OpenSystem(&hSystem);
        ASSERT_FALSE(firstId.empty());
    }

    void TearDown() override { lib.GCCloseLib(); }

    // The call's answer with the text GCGetLastError gives right after it.
    std::string Outcome(int32_t nAnswer) {
        // The tested call has already run as the argument of this one, so the text read here
        // belongs to it. Another library call in between could replace that text.
        const std::string last = lib.LastError();
        return std::to_string(nAnswer) + " | " + last;
    }

    // For kBadHandle this gives "-1006 | -1006 Given handle does not support the operation".
    // Comparing it with Outcome checks the returned code, the code kept as last error and the text
    // in one step.
    static std::string Expect(const std::string& error) { return error.substr(0, error.find(' ')) + " | " + error; }

    // Access 2 permits writes, while the tests pass 1 for a read-only interface. A failed open is
    // reported but does not stop the test, and the returned handle is then null.
    void* OpenFirst(uint32_t nAccess = 2) {
        void* hIface = nullptr;
        EXPECT_EQ(lib.TLOpenInterfaceWithAccessFlag(hSystem, firstId.c_str(), &hIface, nAccess), 0) << lib.LastError();
        return hIface;
    }

    SimulatedCards cards;
    ProducerLibrary lib;
    void* hSystem = nullptr;
    std::string firstId;
};

TEST_F(ProducerExports, InitAndCloseAreCounted) {
    // SetUp has already initialised once, so this makes the count 2. The first close brings it to
    // 1, the second to 0, and the third is refused with -1002.
    ASSERT_EQ(lib.GCInitLib(), 0);
    EXPECT_EQ(lib.GCCloseLib(), 0);
    uint32_t nCount = 0;
    EXPECT_EQ(lib.TLGetNumInterfaces(hSystem, &nCount), 0) << "still initialised, the handle still valid";
    EXPECT_EQ(nCount, 2u);
    EXPECT_EQ(lib.GCCloseLib(), 0);
    EXPECT_EQ(lib.TLGetNumInterfaces(hSystem, &nCount), -1002);
    // Without initialisation only the raw last status is there to read.
    EXPECT_EQ(lib.LastError(), "GCGetLastError failed");
    EXPECT_EQ(lib.GCCloseLib(), -1002);
    int32_t nRaw = 0;
    EXPECT_EQ(lib.GCGetLastNIVRACCError(&nRaw), 0);
    // The status has its top bit set, so as a signed 32-bit number it reads -2147483645.
    EXPECT_EQ(nRaw, static_cast<int32_t>(0x80000003));
    // This gives TearDown an initialisation to close, and it shows that the old System handle does
    // not come back to life with the library.
    ASSERT_EQ(lib.GCInitLib(), 0);
    EXPECT_EQ(Outcome(lib.TLGetNumInterfaces(hSystem, &nCount)), Expect(kBadHandle))
        << "the last close destroyed every handle";
}

TEST_F(ProducerExports, TheSystemPortIsReadOnlyAndExact) {
    char text[64] = {};
    size_t nSize = 64;
    EXPECT_EQ(lib.GCReadPort(hSystem, 0x1008, text, &nSize), 0);
    EXPECT_STREQ(text, "NIVRALC");
    // Seven characters and the terminator make 8, although the call offered 64.
    EXPECT_EQ(nSize, 8u);
    // The limit is the register's full length of 64, not the 8 bytes its text needs, so a buffer
    // of 63 is refused.
    nSize = 63;
    EXPECT_EQ(Outcome(lib.GCReadPort(hSystem, 0x1008, text, &nSize)), Expect(kTooSmall));
    EXPECT_EQ(nSize, 0u) << "a failed read reports no bytes";
    nSize = 4;
    // The address lies two bytes into the register at 0x1000; a read has to begin where a register
    // begins.
    EXPECT_EQ(Outcome(lib.GCReadPort(hSystem, 0x1002, text, &nSize)), Expect(kBadAddress));
    uint32_t nMajor = 0;
    nSize = 4;
    EXPECT_EQ(lib.GCReadPort(hSystem, 0x1004, &nMajor, &nSize), 0);
    EXPECT_EQ(nMajor, 6u);

    uint64_t nArchive = 0;
    int32_t nType = 0;
    size_t nInfo = 8;
    ASSERT_EQ(lib.GCGetPortURLInfo(hSystem, 0, 8, &nType, &nArchive, &nInfo), 0);
    // Rounds the archive size up to a multiple of 4. A size of 1001 becomes 1004 / 4 * 4 = 1004,
    // while 1000 stays 1000.
    const uint64_t nRounded = (nArchive + 3) / 4 * 4;
    // The bytes are preset to a nonzero value, so zeros found afterwards must come from the read.
    uint8_t word[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    nSize = 4;
    EXPECT_EQ(lib.GCReadPort(hSystem, 0x10000 + nRounded - 4, word, &nSize), 0);
    // With an archive of 1001 bytes, the last word starts at 1000, so the loop checks bytes 1 to
    // 3. With a multiple of 4 it starts at 4 and checks nothing.
    for (uint64_t i = nArchive - (nRounded - 4); i < 4; ++i) EXPECT_EQ(word[i], 0) << "rounding bytes are zero";
    nSize = 4;
    // Four bytes from two before the rounded end would run two bytes past it, and the read is
    // refused instead of shortened.
    EXPECT_EQ(Outcome(lib.GCReadPort(hSystem, 0x10000 + nRounded - 2, word, &nSize)), Expect(kBadAddress));

    const uint32_t nValue = 1;
    nSize = 4;
    EXPECT_EQ(Outcome(lib.GCWritePort(hSystem, 0x1000, &nValue, &nSize)), Expect(kNotAllowed));
    // A size of 0 is judged before the ban on writing, so the error changes from not allowed to
    // bad parameter.
    nSize = 0;
    EXPECT_EQ(Outcome(lib.GCWritePort(hSystem, 0x1000, &nValue, &nSize)), Expect(kBadParameter));
    uint8_t bWrite = 0;
    nInfo = 1;
    EXPECT_EQ(lib.GCGetPortInfo(hSystem, 8, &nType, &bWrite, &nInfo), 0);
    EXPECT_EQ(bWrite, 1) << "write access is reported although every write is refused";
    void* hEvent = nullptr;
    EXPECT_EQ(Outcome(lib.GCRegisterEvent(hSystem, 1002, &hEvent)), Expect(kNotImplemented));
    char url[128];
    nInfo = sizeof url;
    EXPECT_EQ(Outcome(lib.GCGetPortURLInfo(hSystem, 0, 6, &nType, url, &nInfo)), Expect(kNotImplemented));
    EXPECT_EQ(Outcome(lib.GCGetPortURLInfo(hSystem, 1, 0, &nType, url, &nInfo)), Expect(kBadIndex));
}

TEST_F(ProducerExports, AnInterfaceOpensOncePerSystemAndOnlyWithAKnownIdAndAccess) {
    void* hIface = OpenFirst();
    void* hSecond = nullptr;
    EXPECT_EQ(Outcome(lib.TLOpenInterface(hSystem, firstId.c_str(), &hSecond)), Expect(kInUse));
    // The preset 7 makes sure that the 0 below was written by the call.
    uint32_t nDevices = 7;
    EXPECT_EQ(lib.IFGetNumDevices(hIface, &nDevices), 0) << "the first handle keeps working";
    EXPECT_EQ(nDevices, 0u);
    EXPECT_EQ(Outcome(lib.TLOpenInterface(hSystem, "LC-4000-nothing-1", &hSecond)), Expect(kBadId));
    // The id belongs to no open interface here, so the refusal comes from the access value and not
    // from an interface in use.
    for (uint32_t nAccess : {0u, 4u})
        EXPECT_EQ(Outcome(lib.TLOpenInterfaceWithAccessFlag(hSystem, "LC-4000-SN300-300", &hSecond, nAccess)),
                  Expect(kNotAllowed));
    EXPECT_EQ(Outcome(lib.TLClose(hIface)), Expect(kNotImplemented)) << "an Interface handle is not a System";
    // The refused TLClose above must have left the Interface open, or this close would fail.
    EXPECT_EQ(lib.IFClose(hIface), 0);
    hIface = OpenFirst();
    EXPECT_NE(hIface, nullptr) << "after the close the id opens again";
    EXPECT_EQ(lib.TLClose(hSystem), 0);
    EXPECT_EQ(Outcome(lib.IFGetNumDevices(hIface, &nDevices)), Expect(kBadHandle))
        << "closing the System closed its Interface";
    EXPECT_EQ(Outcome(lib.TLClose(hSystem)), Expect(kBadHandle));
}

TEST_F(ProducerExports, InterfacePortCallsRefuseWhatTheCardCannotDo) {
    void* hIface = OpenFirst();
    uint16_t nHalf = 0;
    size_t nSize = 2;
    EXPECT_EQ(Outcome(lib.GCReadPort(hIface, 0x4000, &nHalf, &nSize)), Expect(kBadParameter))
        << "register reads take 4 bytes or more";
    nSize = 2;
    EXPECT_EQ(lib.GCReadPort(hIface, kCardDescriptionAddress, &nHalf, &nSize), 0)
        << "inside the description window any size";
    // These are the first two bytes of a ZIP archive. Comparing memory instead of the number keeps
    // the check free of byte order.
    EXPECT_EQ(memcmp(&nHalf, "PK", 2), 0);

    char version[33] = {};
    char driver[64] = {};
    // The version text has 32 characters and needs a 33rd byte for its terminator, so a buffer of
    // 32 is one too small.
    EXPECT_EQ(Outcome(lib.IFGetVersionString(hIface, version, 32, driver, sizeof driver)), Expect(kTooSmall));
    EXPECT_EQ(lib.IFGetVersionString(hIface, version, 33, driver, sizeof driver), 0);
    EXPECT_STREQ(version, " V1.0.0.3 Baseline Build20260511");

    // A recognisable false address shows, after all the refused opens, that none of them wrote to
    // the caller's handle.
    void* hDevice = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(Outcome(lib.IFOpenDevice(hIface, "dev", 0, &hDevice)), Expect(kBadParameter));
    // Flags 1 to 4 pass the parameter check and end as not implemented, while 0 above is already a
    // bad parameter.
    for (int32_t nFlags : {1, 2, 3, 4})
        EXPECT_EQ(Outcome(lib.IFOpenDevice(hIface, "dev", nFlags, &hDevice)), Expect(kNotImplemented));
    EXPECT_EQ(hDevice, reinterpret_cast<void*>(0x1234));
    uint8_t bChanged = 0;
    EXPECT_EQ(Outcome(lib.IFUpdateDeviceList(hIface, &bChanged, 100)), Expect(kNotImplemented));

    int32_t nType = 0;
    size_t nInfo = 8;
    char buffer[8];
    EXPECT_EQ(Outcome(lib.DevGetInfo(hIface, 0, &nType, buffer, &nInfo)), Expect(kNotImplemented));
    EXPECT_EQ(Outcome(lib.DevGetInfo(hIface, 0, &nType, buffer, nullptr)), Expect(kBadParameter))
        << "checks come before the lookup";
    int nNotAHandle = 0;
    EXPECT_EQ(Outcome(lib.DevGetInfo(&nNotAHandle, 0, &nType, buffer, &nInfo)), Expect(kBadHandle));
    EXPECT_EQ(Outcome(lib.DSQueueBuffer(hIface, nullptr)), Expect(kBadHandle));
    // This call answers as not implemented even with three null arguments, so nothing is reported
    // about them.
    EXPECT_EQ(Outcome(lib.DSGetNumBufferParts(nullptr, nullptr, nullptr)), Expect(kNotImplemented));
    EXPECT_EQ(Outcome(lib.EventFlush(&nNotAHandle)), Expect(kBadHandle));

    size_t nIdSize = 64;
    char id[64];
    // The two cards have the indices 0 and 1, which makes 2 the first one out of bounds.
    EXPECT_EQ(Outcome(lib.TLGetInterfaceID(hSystem, 2, id, &nIdSize)), Expect(kBadIndex));
    nInfo = sizeof buffer;
    EXPECT_EQ(Outcome(lib.TLGetInterfaceInfo(hSystem, firstId.c_str(), 1010, &nType, buffer, &nInfo)),
              Expect(kNotImplemented));
}

TEST_F(ProducerExports, AReadOnlyInterfaceReadsButRefusesWritesAndReportsNoAccess) {
    void* hIface = OpenFirst(1);
    uint32_t nValue = 0;
    size_t nSize = 4;
    EXPECT_EQ(lib.GCReadPort(hIface, 0x4000, &nValue, &nSize), 0);
    nSize = 4;
    EXPECT_EQ(Outcome(lib.GCWritePort(hIface, 0x4000, &nValue, &nSize)), Expect(kNotAllowed));
    EXPECT_EQ(nSize, 0u);
    // Commands 7 and 8 ask for read and write access. Both must answer 0 on this interface, even
    // though the read above worked. The variable starts at 1 so that the 0 has to be written.
    for (int32_t nCommand : {7, 8}) {
        uint8_t bAccess = 1;
        int32_t nType = 0;
        size_t nInfo = 1;
        EXPECT_EQ(lib.GCGetPortInfo(hIface, nCommand, &nType, &bAccess, &nInfo), 0);
        EXPECT_EQ(bAccess, 0) << nCommand;
    }
}

TEST_F(ProducerExports, CardFaultsReachTheConsumerAsGenTLErrors) {
    void* hIface = OpenFirst();
    // Makes the card answer requests with this status, which the library has to turn into the
    // GenTL error for a bad address.
    cards.simulator.Command("faults status=0x8003");
    uint32_t nValue = 0;
    size_t nSize = 4;
    EXPECT_EQ(Outcome(lib.GCReadPort(hIface, 0x4000, &nValue, &nSize)), Expect(kBadAddress));
    // Without arguments the command clears the faults, so the steps that follow meet a healthy
    // card again.
    cards.simulator.Command("faults");

    // A card that vanishes closes its open interface at the next update.
    cards.simulator.Command("cards " + kCardAt300.path + ":" + kCardAt300.location + ":4");
    uint8_t bChanged = 0;
    EXPECT_EQ(lib.TLUpdateInterfaceList(hSystem, &bChanged, 1000), 0);
    EXPECT_EQ(bChanged, 1);
    uint32_t nDevices = 0;
    // The consumer still holds the old handle, and it has to be refused rather than used after the
    // card is gone.
    EXPECT_EQ(Outcome(lib.IFGetNumDevices(hIface, &nDevices)), Expect(kBadHandle));
    uint32_t nCount = 0;
    EXPECT_EQ(lib.TLGetNumInterfaces(hSystem, &nCount), 0);
    EXPECT_EQ(nCount, 1u);

    // A driver of another version is refused and the list stays.
    cards.simulator.Command("cards " + kCardAt300.path + ":" + kCardAt300.location + ":4:01010000");
    EXPECT_EQ(Outcome(lib.TLUpdateInterfaceList(hSystem, &bChanged, 1000)),
              std::to_string(static_cast<int32_t>(0x80000009)) + " | " +
                  std::to_string(static_cast<int32_t>(0x80000009)) +
                  " The driver version does not match the cti version");
    // The count of 1 comes from the update before; the failed one must not have emptied the list.
    EXPECT_EQ(lib.TLGetNumInterfaces(hSystem, &nCount), 0);
    EXPECT_EQ(nCount, 1u);
}

TEST_F(ProducerExports, IdentityChangesShowAtTheNextUpdate) {
    // The call's result is not checked. The text starts out zeroed, so a failed query shows as an
    // empty string.
    const auto info = [&](int32_t nCommand) {
        char text[64] = {};
        int32_t nType = 0;
        size_t nSize = sizeof text;
        lib.TLGetInterfaceInfo(hSystem, firstId.c_str(), nCommand, &nType, text, &nSize);
        return std::string(text);
    };
    // The flag starts at 7, so a returned 0 or 1 was really set by the update.
    const auto update = [&] {
        uint8_t bChanged = 7;
        EXPECT_EQ(lib.TLUpdateInterfaceList(hSystem, &bChanged, 1000), 0);
        return static_cast<int>(bChanged);
    };
    EXPECT_EQ(update(), 0) << "nothing changed";
    cards.simulator.Command("set " + kCardAt100.path + " c4 " + TextField("9.9.9"));
    EXPECT_EQ(update(), 0) << "a new device version alone is no change";
    // The list still gives the version text it read earlier, since the update saw no change worth
    // taking over.
    EXPECT_EQ(info(1006), "2.1.0");
    cards.simulator.Command("set " + kCardAt100.path + " 184 " + TextField("ring light"));
    EXPECT_EQ(update(), 1);
    EXPECT_EQ(info(1008), "ring light");
    EXPECT_EQ(info(0), firstId) << "the id stays";

    // A card that answers without a serial number is dropped from the list.
    cards.simulator.Command("set " + kCardAt100.path + " 144 " + TextField(""));
    EXPECT_EQ(update(), 1);
    uint32_t nCount = 0;
    EXPECT_EQ(lib.TLGetNumInterfaces(hSystem, &nCount), 0);
    // One of two cards is left once the other has no serial number to be listed by.
    EXPECT_EQ(nCount, 1u);

    void* hSecondSystem = nullptr;
    ASSERT_EQ(lib.TLOpen(&hSecondSystem), 0);
    EXPECT_NE(hSecondSystem, hSystem);
    EXPECT_EQ(lib.TLGetNumInterfaces(hSecondSystem, &nCount), 0);
    // The new System has not run an update yet, so it lists nothing, although the first System
    // knows a card.
    EXPECT_EQ(nCount, 0u) << "each System keeps its own list";
    EXPECT_EQ(lib.TLClose(hSecondSystem), 0);
}

TEST_F(ProducerExports, AWriteSizeBeyondWhatTheCardTakesIsRefusedNotCut) {
    void* hIface = OpenFirst();
    const uint32_t nValue = 0x11223344;
    // Both sizes break when squeezed into 32 bits. The first turns negative as a signed number,
    // and the second loses its top and becomes 4, which would look like a valid write of nValue.
    // The refusal must also come before any data is read, as the source holds 4 bytes.
    for (size_t nSize : {size_t(1) << 31, (size_t(1) << 32) + 4}) {
        size_t nGiven = nSize;
        EXPECT_EQ(Outcome(lib.GCWritePort(hIface, 0x4000, &nValue, &nGiven)), Expect(kBadParameter)) << nSize;
        EXPECT_EQ(nGiven, 0u);
    }
    // Asks the simulator directly, so the check does not depend on the library's own read path.
    EXPECT_EQ(cards.simulator.Command("get " + kCardAt100.path + " 4000 4"), "00000000") << "nothing reached the card";
    EXPECT_EQ(lib.IFClose(hIface), 0);
}

TEST_F(ProducerExports, ADescriptionSizeNoCardHasIsRefusedBeforeAnythingIsAllocated) {
    // The manifest entry's file size field, as the card declares it.
    const std::string field = "set " + kCardAt100.path + " 2018 ";
    // The card now claims a file of 4294967295 bytes. The open must fail on that claim alone.
    cards.simulator.Command(field + BigEndianHex(0xFFFFFFFFull, 8));
    void* hIface = nullptr;
    EXPECT_EQ(lib.TLOpenInterface(hSystem, firstId.c_str(), &hIface), -1020) << lib.LastError();
    // Restores the true size, so that the second open with the same id shows whether the failed
    // one still holds the interface.
    cards.simulator.Command(field + BigEndianHex(cards.description.size(), 8));
    EXPECT_EQ(lib.TLOpenInterface(hSystem, firstId.c_str(), &hIface), 0) << "the refused open left nothing behind";
    EXPECT_EQ(lib.IFClose(hIface), 0);
}

TEST_F(ProducerExports, PointerChecksAnswerTheirOwnErrors) {
    uint32_t nCount = 0;
    EXPECT_EQ(Outcome(lib.GCGetNumPortURLs(nullptr, &nCount)), Expect(kBadHandle));
    // Memory the caller owns but that holds no handle.
    uint64_t notAHandle[8] = {};
    // Null and this block get different answers: null is a bad handle, while readable and writable
    // memory without a known object counts as not implemented.
    EXPECT_EQ(Outcome(lib.GCGetNumPortURLs(notAHandle, &nCount)), Expect(kNotImplemented));
    // A handle must also lie in writable memory to get that far. This page can be read but not
    // written, and it is refused as a bad handle.
    void* pReadOnly = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pReadOnly, MAP_FAILED);
    PORT_STACK_ENTRY entry = {0x1000, &nCount, 4};
    size_t nEntries = 1;
    EXPECT_EQ(Outcome(lib.GCReadPortStacked(pReadOnly, &entry, &nEntries)), Expect(kBadHandle));
    munmap(pReadOnly, 4096);
    // The same entry now works with a real handle, so the refusal above was due to the page. The
    // value 1 arrives only if the entry is really read, as nCount was 0 before.
    EXPECT_EQ(lib.GCReadPortStacked(hSystem, &entry, &nEntries), 0);
    EXPECT_EQ(nCount, 1u);
}

}  // namespace

namespace {

const int32_t kNotInitializedCode = -1002;
const int32_t kAbortCode = -1012;

std::string PacketHex(const std::vector<uint8_t>& packet) { return HexOf(std::string(packet.begin(), packet.end())); }

TEST_F(ProducerExports, TheCardsEventsReachTheConsumerAndRegistrationsFollowTheirRules) {
    void* hIface = OpenFirst();
    void* hEvent = nullptr;
    // Of the event ids used here, 1001 is not offered on an interface, 1002 delivers single
    // records and 1003 delivers raw packets.
    EXPECT_EQ(Outcome(lib.GCRegisterEvent(hIface, 1001, &hEvent)), Expect(kNotImplemented));
    ASSERT_EQ(lib.GCRegisterEvent(hIface, 1002, &hEvent), 0) << lib.LastError();
    void* hOther = nullptr;
    // While 1002 is registered, asking for it again reports the resource as in use, whereas asking
    // for 1003 fails with -1002.
    EXPECT_EQ(Outcome(lib.GCRegisterEvent(hIface, 1002, &hOther)), Expect(kInUse));
    EXPECT_EQ(lib.GCRegisterEvent(hIface, 1003, &hOther), kNotInitializedCode);

    // Two records travel in one message, and EventGetData must hand them out one per call and in
    // order.
    std::vector<uint8_t> message = EventRecordBytes(12, 0x21, 1000);
    const std::vector<uint8_t> second = EventRecordBytes(12, 0x22, 2000);
    message.insert(message.end(), second.begin(), second.end());
    // The same message goes out first in a packet with a different checksum, which must be
    // dropped, and then in a correct one.
    cards.simulator.Command("push " + kCardAt100.path + " 3 " +
                            PacketHex(EventPacket(message, PacketFault::StandardCrc)));
    cards.simulator.Command("push " + kCardAt100.path + " 3 " + PacketHex(EventPacket(message)));
    uint64_t record[2] = {};
    size_t nSize = sizeof record;
    ASSERT_EQ(lib.EventGetData(hEvent, record, &nSize, 2000), 0) << lib.LastError();
    EXPECT_EQ(record[0], 0x21u);
    EXPECT_EQ(record[1], 1000u);
    ASSERT_EQ(lib.EventGetData(hEvent, record, &nSize, 2000), 0);
    EXPECT_EQ(record[0], 0x22u);
    // The wait has no time limit and needs a thread of its own. The references it captures stay
    // valid, since the future from std::async waits for its thread before it is destroyed.
    std::future<int32_t> waiting = std::async(std::launch::async, [&] {
        uint64_t waited[2];
        size_t nWaited = sizeof waited;
        return lib.EventGetData(hEvent, waited, &nWaited, ~0ull);
    });
    // The queue must be empty by now. Had the packet with the wrong checksum been accepted, two
    // more records would be waiting and this call would return at once.
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Killing the event must wake the blocked reader, which then returns -1012 and not a time-out.
    EXPECT_EQ(lib.EventKill(hEvent), 0);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), kAbortCode);

    EXPECT_EQ(lib.GCUnregisterEvent(hIface, 1002), 0);
    EXPECT_EQ(Outcome(lib.EventKill(hEvent)), Expect(kBadHandle)) << "the unregistered event is gone";
    EXPECT_EQ(lib.GCUnregisterEvent(hIface, 1002), kNotInitializedCode);

    // The interface event hands out one raw packet per call, and the same object after unregistering.
    ASSERT_EQ(lib.GCRegisterEvent(hIface, 1003, &hEvent), 0);
    // Registering the interface event twice gives -1002, unlike the trigger event 1002, which
    // reports that it is in use.
    EXPECT_EQ(lib.GCRegisterEvent(hIface, 1003, &hOther), kNotInitializedCode);
    const std::vector<uint8_t> packet = EventPacket(EventRecordBytes(13, 5, 6));
    cards.simulator.Command("push " + kCardAt100.path + " 3 " + PacketHex(packet));
    uint8_t raw[64] = {};
    nSize = sizeof raw;
    ASSERT_EQ(lib.EventGetData(hEvent, raw, &nSize, 2000), 0);
    // The reported size equals the 13 given to EventRecordBytes. The content is compared
    // separately over the packet's whole length.
    EXPECT_EQ(nSize, 13u);
    EXPECT_EQ(std::vector<uint8_t>(raw, raw + packet.size()), packet);
    EXPECT_EQ(lib.GCUnregisterEvent(hIface, 1003), 0);
    ASSERT_EQ(lib.GCRegisterEvent(hIface, 1003, &hOther), 0);
    EXPECT_EQ(hOther, hEvent);
    EXPECT_EQ(lib.GCUnregisterEvent(hIface, 1003), 0);
    // One use of event 1003 is enough: even after it is unregistered, 1002 stays refused on this
    // open interface.
    EXPECT_EQ(Outcome(lib.GCRegisterEvent(hIface, 1002, &hOther)), Expect(kInUse))
        << "the interface event keeps the port";

    // The event stays registered on purpose, so that IFClose has something to destroy.
    ASSERT_EQ(lib.GCRegisterEvent(hIface, 1003, &hEvent), 0);
    EXPECT_EQ(lib.IFClose(hIface), 0) << "closing destroys the registered event";
    EXPECT_EQ(Outcome(lib.EventKill(hEvent)), Expect(kBadHandle));
}

}  // namespace

namespace {

const int32_t kUpgradeRunning = static_cast<int32_t>(0x80000402);
const int32_t kUpgradeFileEmpty = static_cast<int32_t>(0x80000400);

class FirmwareUpgrade : public ProducerExports {
protected:
    std::string Image(size_t nLength) {
        const std::string path = (cards.folder / ("firmware-" + std::to_string(nLength) + ".bin")).string();
        std::string bytes(nLength, '\0');
        // Adding i / 251 keeps the pattern from repeating every 256 bytes, so chunks that are
        // swapped or sent twice show up. The bytes at 0, 988 and 1976, where chunks of 988 begin,
        // are 0, 7 and 15.
        for (size_t i = 0; i < nLength; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
        FILE* file = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
        return path;
    }

    // Polls the progress until the run ends; the progress seen on the way, then the final status.
    std::vector<int32_t> FollowProgress(void* hIface, int32_t& nFinal) {
        // Collects each progress value when it changes, so 0, 0, 40, 40, 60 is kept as 0, 40, 60.
        // Polling ends on an error, at 100 or after 15 seconds. After a time-out nFinal is still
        // 0, so a caller must also check that the last value is 100.
        std::vector<int32_t> seen;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            int32_t nProgress = -1;
            nFinal = lib.GCGetUpgradeProcess(hIface, &nProgress);
            // On an error the progress value is left out, and the status travels back through
            // nFinal.
            if (nFinal != 0) return seen;
            if (seen.empty() || seen.back() != nProgress) seen.push_back(nProgress);
            if (nProgress == 100) return seen;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return seen;
    }
};

TEST_F(FirmwareUpgrade, AnImageGoesOutInCheckedChunksAndTheCardsProgressRunsTo100) {
    void* hIface = OpenFirst();
    int32_t nProgress = 0;
    EXPECT_EQ(lib.GCGetUpgradeProcess(hIface, &nProgress), kNotInitializedCode) << "before any upgrade";
    // Slows the card's writes so that the upgrade is still running during the next two checks and
    // its steps last long enough for a poll every 20 ms.
    cards.simulator.Command("faults writedelay=100");
    const std::string image = Image(2000);
    ASSERT_EQ(lib.GCLoadUpgradeFile(hIface, image.c_str()), 0) << lib.LastError();
    EXPECT_EQ(
        Outcome(lib.GCLoadUpgradeFile(hIface, image.c_str())),
        std::to_string(kUpgradeRunning) + " | " + std::to_string(kUpgradeRunning) + " Upgrading is already in process");
    uint32_t nValue = 0;
    size_t nSize = sizeof nValue;
    EXPECT_EQ(Outcome(lib.GCReadPort(hIface, 0x4008, &nValue, &nSize)), Expect(kNotAllowed))
        << "registers wait for the upgrade";
    int32_t nFinal = -1;
    const std::vector<int32_t> seen = FollowProgress(hIface, nFinal);
    EXPECT_EQ(nFinal, 0) << lib.LastError();
    ASSERT_FALSE(seen.empty());
    // Progress may stand still or jump ahead, but it must not go back.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    // Each quarter of the card's own progress counts 20 points: 40, 60, 80 and finally 100. The
    // points below 40 therefore do not come from the quarters alone.
    for (int32_t nStep : {40, 60, 80})
        EXPECT_NE(std::find(seen.begin(), seen.end(), nStep), seen.end()) << "the card's quarters, scaled";
    // Each line gives offset, length, total size and checksum result. The 2000 bytes go out as 988
    // + 988 + 24, and the image put together on the card must equal the file.
    EXPECT_EQ(cards.simulator.Command("firmware " + kCardAt100.path),
              "0 988 2000 crc-ok\n988 988 2000 crc-ok\n1976 24 2000 crc-ok\nimage " + HexOf(FileBytes(image)));
    nSize = sizeof nValue;
    EXPECT_EQ(lib.GCReadPort(hIface, 0x4008, &nValue, &nSize), 0) << "registers are back after 100";
    EXPECT_EQ(lib.IFClose(hIface), 0);
}

TEST_F(FirmwareUpgrade, RefusalsLeaveTheInterfaceUsable) {
    void* hReadOnly = OpenFirst(1);
    // Read-only access is enough to refuse the upgrade, even with a valid image.
    EXPECT_EQ(Outcome(lib.GCLoadUpgradeFile(hReadOnly, Image(2000).c_str())), Expect(kNotAllowed));
    EXPECT_EQ(lib.IFClose(hReadOnly), 0);
    void* hIface = OpenFirst();
    EXPECT_EQ(lib.GCLoadUpgradeFile(hIface, Image(0).c_str()), kUpgradeFileEmpty);
    EXPECT_EQ(lib.GCLoadUpgradeFile(hIface, (cards.folder / "missing.bin").c_str()), -1010)
        << "a file that cannot be opened";
    uint32_t nValue = 0;
    size_t nSize = sizeof nValue;
    // Registers are blocked while an upgrade runs, so this read shows that neither refused file
    // left one marked as running.
    EXPECT_EQ(lib.GCReadPort(hIface, 0x4008, &nValue, &nSize), 0);
}

TEST_F(FirmwareUpgrade, ABusyCardIsTakenAsUpgradingAndFollowedTo100) {
    void* hIface = OpenFirst();
    cards.simulator.Command("faults upgradebusy=1");
    // The load succeeds although the card reports that it is busy. The library then just follows
    // the upgrade already under way.
    ASSERT_EQ(lib.GCLoadUpgradeFile(hIface, Image(2000).c_str()), 0);
    int32_t nFinal = -1;
    const std::vector<int32_t> seen = FollowProgress(hIface, nFinal);
    EXPECT_EQ(nFinal, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_EQ(cards.simulator.Command("firmware " + kCardAt100.path), "image ") << "nothing was sent";
}

TEST_F(FirmwareUpgrade, ClosingTheInterfaceStopsTheTransfer) {
    void* hIface = OpenFirst();
    cards.simulator.Command("faults writedelay=5");
    // At 988 bytes per chunk, 200000 bytes need 203 chunks: 202 full ones and a last one of 424.
    // Together with the write delay, this leaves time to close in the middle.
    ASSERT_EQ(lib.GCLoadUpgradeFile(hIface, Image(200000).c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const UnloadedStopwatch close;
    EXPECT_EQ(lib.IFClose(hIface), 0);
    // The close may wait for the transfer to stop, but not for the rest of the image to go out.
    EXPECT_LT(close.Elapsed(), std::chrono::seconds(2));
    const std::string chunks = cards.simulator.Command("firmware " + kCardAt100.path);
    // Each chunk's line ends in a line break and the image line does not, so the number of breaks
    // is the number of chunks.
    const long nChunks = std::count(chunks.begin(), chunks.end(), '\n');
    EXPECT_GT(nChunks, 0);
    EXPECT_LT(nChunks, 203) << "the 203 chunks were not all sent";
}

TEST_F(FirmwareUpgrade, ADriverThatDiesMidTransferEndsTheUpgradeWithAFailure) {
    void* hIface = OpenFirst();
    cards.simulator.Command("faults writedelay=5");
    ASSERT_EQ(lib.GCLoadUpgradeFile(hIface, Image(200000).c_str()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Ends the driver while chunks are still going out. The load call has long returned 0, so the
    // loss can reach the consumer only through the progress call.
    cards.simulator.Kill();
    int32_t nFinal = 0;
    FollowProgress(hIface, nFinal);
    EXPECT_NE(nFinal, 0);
    EXPECT_TRUE(nFinal == -1010 || nFinal == -1011) << nFinal << ": the lost driver, as an I/O failure or a time-out";
    const UnloadedStopwatch close;
    // The result is not checked here; what counts is that closing does not hang on a driver that
    // is gone.
    lib.IFClose(hIface);
    EXPECT_LT(close.Elapsed(), std::chrono::seconds(2));
}

}  // namespace

namespace {

// Against a driver service that stopped where it was, every event and upgrade call returns within
// its own limit, each with what it can know: the events' own state answers, the driver's time-out
// is told as such, also where an open never heard back. A limit is what the call may wait for the
// driver: its caller's time-out, the 1 s way back of a driver's answer, a request's 5 s.
TEST_F(FirmwareUpgrade, AgainstAStoppedDriverServiceEveryEventAndUpgradeCallReturnsItsAnswer) {
    // One call of a table: its name for messages, the answer it must give and how long it may wait
    // for the driver, in milliseconds.
    struct Call {
        const char* pWhat;
        std::function<int32_t()> call;
        int32_t nExpected;
        int64_t nLimitMs;
    };
    const auto expectEach = [&](const std::vector<Call>& calls) {
        for (const Call& each : calls) {
            const UnloadedStopwatch watch;
            EXPECT_EQ(each.call(), each.nExpected) << each.pWhat << ": " << lib.LastError();
            // Every limit gets one extra second for the machine's own delays, so a limit of 0
            // means an answer within a second and without waiting for the driver.
            EXPECT_LT(watch.Elapsed(), std::chrono::milliseconds(each.nLimitMs + 1000)) << each.pWhat;
        }
    };
    void* hIface = OpenFirst();
    void* hEvent = nullptr;
    void* hOther = nullptr;
    ASSERT_EQ(lib.GCRegisterEvent(hIface, 1003, &hEvent), 0) << lib.LastError();
    cards.simulator.Stop();
    // The read may use its own 100 ms plus one second for the driver's answer. Registering again
    // needs no driver at all, because the interface event's object is kept after it is
    // unregistered.
    expectEach({
        {"EventGetData of the interface event",
         [&] {
             uint8_t raw[64];
             size_t nSize = sizeof raw;
             return lib.EventGetData(hEvent, raw, &nSize, 100);
         },
         -1011, 100 + 1000},
        {"GCUnregisterEvent of the interface event", [&] { return lib.GCUnregisterEvent(hIface, 1003); }, 0, 1000},
        {"GCRegisterEvent of the interface event again", [&] { return lib.GCRegisterEvent(hIface, 1003, &hOther); }, 0,
         0},
    });
    cards.simulator.Resume();
    EXPECT_EQ(lib.IFClose(hIface), 0);

    // A new interface is needed, since event 1003 keeps the port and would have 1002 refused on
    // the old one.
    hIface = OpenFirst();
    ASSERT_EQ(lib.GCRegisterEvent(hIface, 1002, &hEvent), 0) << lib.LastError();
    // The file is written before the table is built, and the string outlives the call that uses
    // its pointer.
    const std::string image = Image(2000);
    int32_t nInfoType = 0;
    size_t nQueued = 0;
    cards.simulator.Stop();
    // The order of the rows matters. Event 1002 must be unregistered before the two registrations
    // that time out, and the first of these must leave nothing behind, or the second would answer
    // -1002 instead of -1011. Loading the upgrade still returns 0, so the time-out first shows in
    // the progress call.
    expectEach({
        {"EventGetData of the trigger event",
         [&] {
             uint64_t record[2];
             size_t nSize = sizeof record;
             return lib.EventGetData(hEvent, record, &nSize, 100);
         },
         -1011, 100},
        {"EventGetInfo",
         [&] {
             size_t nSize = sizeof nQueued;
             return lib.EventGetInfo(hEvent, 1, &nInfoType, &nQueued, &nSize);
         },
         0, 0},
        {"EventFlush", [&] { return lib.EventFlush(hEvent); }, 0, 0},
        {"EventKill", [&] { return lib.EventKill(hEvent); }, 0, 0},
        {"GCRegisterEvent beside a registered one", [&] { return lib.GCRegisterEvent(hIface, 1003, &hOther); },
         kNotInitializedCode, 0},
        {"GCUnregisterEvent of the trigger event", [&] { return lib.GCUnregisterEvent(hIface, 1002); }, 0, 1000},
        {"GCRegisterEvent of the trigger event", [&] { return lib.GCRegisterEvent(hIface, 1002, &hOther); }, -1011,
         5000},
        {"GCRegisterEvent of the interface event", [&] { return lib.GCRegisterEvent(hIface, 1003, &hOther); }, -1011,
         5000},
        {"GCLoadUpgradeFile", [&] { return lib.GCLoadUpgradeFile(hIface, image.c_str()); }, 0, 5000},
        {"GCGetUpgradeProcess until the upgrade fails",
         [&] {
             // The progress values are dropped here, as the row checks just the status that ended
             // the polling.
             int32_t nFinal = 0;
             FollowProgress(hIface, nFinal);
             return nFinal;
         },
         -1011, 1600 + 5000},
        {"GCGetUpgradeProcess once it failed",
         [&] {
             // The failure has to stay readable: asking again gives the same -1011 and not the
             // -1002 of an interface without an upgrade.
             int32_t nProgress = 0;
             return lib.GCGetUpgradeProcess(hIface, &nProgress);
         },
         -1011, 5000},
    });
    // The driver runs again before the close, so that IFClose can succeed after all the time-outs.
    cards.simulator.Resume();
    EXPECT_EQ(lib.IFClose(hIface), 0);
}

}  // namespace
