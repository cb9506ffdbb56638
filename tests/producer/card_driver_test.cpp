/*
 * Checks the light controller library and the driver objects above it against simulated cards.
 * Some tests reach the simulator through a driver link inside the process, others through the
 * socket named by NIVRA_LC_DRIVER_SOCKET, with the simulator as a process of its own. A test
 * typically sets cards, packets or faults, calls the library, then compares the returned status
 * with what the simulator recorded. Objects open in the order device, port, channel and close in
 * reverse. The driver link, device list and environment belong to the whole process, so a change
 * to them must not outlast its test.
 */
#include "lc_test_support.h"

#include "DriverLayer/LightController/DriverProxy.h"
#include "InnerStatus.h"
#include "LibLightController/LCRequestBound.h"
#include "simulated_cards.h"
#include "support/scheduler_times.h"
#include "support/scoped_environment_variable.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <numeric>
#include <optional>
#include <thread>

namespace {

using CardDriver = SimulatedCardTest;

// Fields not set here keep the defaults of SimCardSpec. A port count of 0 stands for a card that
// reports none, which the library lists with six ports.
SimCardSpec Card(const std::string& path, uint16_t nPorts, uint32_t nLocation) {
    SimCardSpec card;
    card.path = path;
    card.nPortCount = nPorts;
    card.nLocation = nLocation;
    return card;
}

TEST(CardDriverWithoutDriver, FindsNoCardAndSaysSo) {
    LibLC_Init();
    EXPECT_EQ(LibLC_EnumDevices(), -4);
    EXPECT_STREQ(LibLC_GetErrorText(), "No such device");
    CDriverLib lib;
    ASSERT_EQ(lib.Init(), 0);
    // Init works once per object. The second call is refused, yet the first initialisation stays
    // in force: the listing that follows runs and reports -4 for no device.
    EXPECT_EQ(lib.Init(), NIVRA_ERR_NOT_INITIALIZED);
    EXPECT_EQ(lib.UpdateDeviceList(), -4);
    EXPECT_EQ(lib.GetDevice(0), nullptr);
    lib.DeInit();
}

// What a driver socket that cannot be reached tells the listing: nothing at the path, nothing
// listening there, or a path no socket can have is no driver service and so no card; a connection
// this process cannot make for itself is a failure, never "no card".
TEST(CardDriverWithoutDriver, OnlyAMissingServiceListsNoCardAndAConnectionThatCannotBeMadeFails) {
    // The process id in the name keeps test programs running side by side out of each other's
    // folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lc-connect-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string regular = (folder / "regular").string();
    std::ofstream(regular) << "not a socket";
    const std::string unbound = (folder / "bound.sock").string();
    // Bound but never listened on: the socket file exists, yet a connect to it is refused. That
    // differs from a missing file and from a file that is no socket, and all three have to read as
    // "no driver service".
    const int bound = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    strcpy(address.sun_path, unbound.c_str());
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    SimulatorProcess simulator({"/dev/lc-a:100:2"});
    // nListed is what LibLC_EnumDevices returns, a count of cards or a negative status. The
    // overlong path has 205 characters, more than the 108 bytes Linux gives sun_path, so no
    // address can be made from it. The last two rows use the same running service and differ only
    // in whether the process can still open a descriptor.
    const struct {
        const char* pWhat;
        std::string path;
        bool bNoDescriptorFree;
        int nListed;
    } cases[] = {
        {"nothing at the path", (folder / "none.sock").string(), false, LIBLC_ERROR_NO_DEVICE},
        {"a file that is no socket", regular, false, LIBLC_ERROR_NO_DEVICE},
        {"a socket nobody listens on", unbound, false, LIBLC_ERROR_NO_DEVICE},
        {"a path longer than a socket's", "/tmp/" + std::string(200, 'x'), false, LIBLC_ERROR_NO_DEVICE},
        {"a running service", simulator.SocketPath(), false, 1},
        {"a running service, no descriptor free", simulator.SocketPath(), true, LIBLC_ERROR_IO},
    };
    for (const auto& c : cases) {
        // In a child of its own, whose descriptor limit goes with it.
        const pid_t child = fork();
        if (child == 0) {
            // The child changes only its own copy of the environment, so the next case starts from
            // the parent's.
            setenv("NIVRA_LC_DRIVER_SOCKET", c.path.c_str(), 1);
            LibLC_Init();
            // The undefined-behaviour sanitizer checks a member call's object through a pipe of its
            // own the first time it meets the call's types: the listing's calls are met once, where
            // nothing is at the path, before no descriptor is free.
            if (c.bNoDescriptorFree) {
                setenv("NIVRA_LC_DRIVER_SOCKET", (folder / "none.sock").c_str(), 1);
                if (LibLC_EnumDevices() != LIBLC_ERROR_NO_DEVICE) _exit(0);
                setenv("NIVRA_LC_DRIVER_SOCKET", c.path.c_str(), 1);
            }
            // A limit of 0 leaves open descriptors alone but makes the next socket() fail. The
            // service is running all the same, so the listing has to report an I/O error and not
            // an absent device.
            const rlimit none = {0, 0};
            if (c.bNoDescriptorFree && setrlimit(RLIMIT_NOFILE, &none) != 0) _exit(0);
            // An exit status keeps only its low 8 bits, so 16 is added to carry negative results:
            // -4 travels as 12, one card as 17. The _exit(0) of a failed preparation decodes to
            // -16, which no case expects. _exit also skips destructors and exit handlers, so the
            // child does not tear down the simulator it shares with the parent.
            _exit(LibLC_EnumDevices() + 16);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child) << c.pWhat;
        ASSERT_TRUE(WIFEXITED(status)) << c.pWhat;
        EXPECT_EQ(WEXITSTATUS(status) - 16, c.nListed) << c.pWhat;
    }
    close(bound);
    std::filesystem::remove_all(folder);
}

TEST_F(CardDriver, EnumerationListsEachCardWithItsPortsAndLocation) {
    simulator.SetCards({Card("/dev/a", 0, 0x0218), Card("/dev/b", 2, 0x0100)});
    ASSERT_EQ(LibLC_EnumDevices(), 2);
    LC_CARD_ENTRY* pFirst = LibLC_GetDeviceList();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_STREQ(pFirst->pchDevicePath, "/dev/a");
    EXPECT_STREQ(pFirst->pchDeviceDesc, "Nivra light controller");
    EXPECT_EQ(pFirst->nLocation, 0x0218u);
    EXPECT_EQ(pFirst->nPortCount, 6u) << "a card that reports no ports has six";
    // The ports are an array that is also linked as a list: entry 4 points to entry 5, entry 5
    // ends the list as the last of six, and each checked link back leads to the card that owns the
    // port.
    EXPECT_EQ(pFirst->pPortList[5].pNext, nullptr);
    EXPECT_EQ(pFirst->pPortList[4].pNext, &pFirst->pPortList[5]);
    EXPECT_EQ(pFirst->pPortList[3].pCard, pFirst);
    ASSERT_NE(pFirst->pNext, nullptr);
    EXPECT_STREQ(pFirst->pNext->pchDevicePath, "/dev/b");
    EXPECT_EQ(pFirst->pNext->nPortCount, 2u);
    EXPECT_EQ(pFirst->pNext->pNext, nullptr);
}

TEST_F(CardDriver, FewerCardsOnReEnumerationClearTheLeftOverEntries) {
    simulator.SetCards({Card("/dev/a", 1, 1), Card("/dev/b", 1, 2), Card("/dev/c", 1, 3)});
    ASSERT_EQ(LibLC_EnumDevices(), 3);
    LC_CARD_ENTRY* pFirst = LibLC_GetDeviceList();
    // Pointers from the first listing stay usable only because the block is kept when fewer cards
    // come back. The third entry is read again after the next listing to show that it was emptied,
    // its path and its port's card alike.
    LC_CARD_ENTRY* pThird = pFirst->pNext->pNext;
    simulator.SetCards({Card("/dev/c", 1, 3)});
    ASSERT_EQ(LibLC_EnumDevices(), 1);
    EXPECT_EQ(LibLC_GetDeviceList(), pFirst) << "the block is reused";
    EXPECT_STREQ(pFirst->pchDevicePath, "/dev/c");
    EXPECT_EQ(pFirst->pNext, nullptr);
    EXPECT_STREQ(pThird->pchDevicePath, "");
    EXPECT_EQ(pThird->pPortList[0].pCard, nullptr);

    // With no card left the call returns -4, not a count of 0, and still clears the entry of the
    // card that went away.
    simulator.SetCards({});
    EXPECT_EQ(LibLC_EnumDevices(), -4);
    EXPECT_STREQ(pFirst->pchDevicePath, "");
}

// Calls that return a handle give null on failure and leave the reason in LibLC_GetLastStatus; the
// others return the status themselves. A handle of the wrong kind is -16, a bad argument -2.
TEST_F(CardDriver, ContextsAreCheckedByTheirTags) {
    ASSERT_EQ(LibLC_EnumDevices(), 1);
    LIBLC_DEVICE hDevice = LibLC_OpenDevice(LibLC_GetDeviceList());
    ASSERT_NE(hDevice, nullptr);
    EXPECT_EQ(LibLC_OpenPort(hDevice, 4), nullptr) << "index equal to the port count";
    EXPECT_EQ(LibLC_GetLastStatus(), -2);
    LIBLC_PORT hPort = LibLC_OpenPort(hDevice, 3);
    ASSERT_NE(hPort, nullptr);
    // The refused close leaves the port as it was: closing it through the right function further
    // down still succeeds. The same holds for the device handed to LibLC_InitChannel next.
    EXPECT_EQ(LibLC_CloseDevice(hPort), -16);
    EXPECT_EQ(LibLC_InitChannel(hDevice, false), nullptr);
    EXPECT_EQ(LibLC_GetLastStatus(), -16);
    EXPECT_EQ(LibLC_GetDriverVersion(hDevice), 0x01000000u);
    // This write differs from the next in its second argument and its value. It is refused with
    // -2, and the register then holds the 7 of the accepted write.
    EXPECT_EQ(LibLC_WriteRegister(hDevice, 1, 0x10, 1), -2);
    EXPECT_EQ(LibLC_WriteRegister(hDevice, 0, 0x10, 7), 0);
    EXPECT_EQ(simulator.DriverRegister("/dev/nivra-lc0", 0x10), 7u);
    EXPECT_EQ(LibLC_ClosePort(hPort), 0);
    EXPECT_EQ(LibLC_CloseDevice(hDevice), 0);
    EXPECT_EQ(simulator.OpenHandles(), 0);
    EXPECT_EQ(LibLC_OpenDevice(nullptr), nullptr);
    EXPECT_EQ(LibLC_GetLastStatus(), -2);
}

TEST_F(CardDriver, ErrorTextsFollowTheLastStatus) {
    const std::pair<int, const char*> cases[] = {{0, "Success"},
                                                 {-7, "Operation timed out"},
                                                 {-14, "IO request canceled"},
                                                 {-16, "Handle state error"},
                                                 {-99, "Unkown error"}};
    ASSERT_EQ(LibLC_EnumDevices(), 1);
    for (const auto& [status, text] : cases) {
        // The failure is set on the simulator, returned by the next enumeration and then turned
        // into text. Success has no failure to provoke, so its row follows the good enumeration
        // above. The texts are compared character by character; -99 gets the general one.
        simulator.SetListFailure(status == 0 ? 0 : status);
        if (status != 0)
            EXPECT_EQ(LibLC_EnumDevices(), status);
        else
            LibLC_GetDeviceList();
        EXPECT_STREQ(LibLC_GetErrorText(), text);
    }
}

// An asynchronous channel on port 1, the number handed to the base fixture and the one under which
// the tests push their packets. The base opens the device and the port first, so its SetUp must
// run before the channel's Init.
class OpenChannel : public OpenPortTest {
protected:
    OpenChannel() : OpenPortTest(1) {}

    void SetUp() override {
        OpenPortTest::SetUp();
        ASSERT_EQ(channel->Init(&port, true), 0);
    }

    void TearDown() override {
        CloseAll();
        OpenPortTest::TearDown();
    }

    // The channel goes before the port it was opened on. A test may call this itself to look at
    // the simulator's counts afterwards; TearDown then calls it a second time, which finds the
    // channel already gone.
    void CloseAll() {
        channel.reset();
        ClosePort();
    }

    // Held by pointer so that it can be destroyed while the port is still open; destroying it is
    // what gives the channel back to the driver.
    std::unique_ptr<CDriverChannel> channel = std::make_unique<CDriverChannel>();
};

TEST_F(OpenChannel, SizesAreCheckedAgainstTheMaximumTransferBeforeAnyIo) {
    EXPECT_EQ(channel->GetMaxPacketSize(), 1024);
    std::vector<uint8_t> buffer(1025);
    // One byte more than the 1024 the channel reports. Both directions refuse it, and a null
    // buffer is refused even with a length that would fit. The empty list of frames at the end
    // shows that neither write got as far as the card.
    int32_t nSize = 1025;
    EXPECT_EQ(channel->Read(buffer.data(), &nSize, 10), NIVRA_ERR_PARAMETER);
    EXPECT_EQ(channel->Write(buffer.data(), 1025, 10), NIVRA_ERR_PARAMETER);
    EXPECT_EQ(channel->Write(nullptr, 4, 10), NIVRA_ERR_PARAMETER);
    EXPECT_TRUE(simulator.CommandFrames().empty());
}

TEST_F(OpenChannel, ReadsEndAsTheDriverEndsThem) {
    uint8_t buffer[16];
    // The size goes in as the room in the buffer and comes back as the bytes received. It is
    // therefore set again before each read: after the time-out it is 0, and a read started with
    // that would offer no room.
    int32_t nSize = sizeof buffer;
    EXPECT_EQ(channel->Read(buffer, &nSize, 20), NIVRA_ERR_TIMEOUT);
    EXPECT_EQ(nSize, 0);

    simulator.PushPacket("/dev/nivra-lc0", 1, {1, 2, 3});
    nSize = sizeof buffer;
    EXPECT_EQ(channel->Read(buffer, &nSize, 20), 0);
    EXPECT_EQ(nSize, 3);

    // A read that the driver completes without a byte is reported as NIVRA_ERR_NO_DATA, which
    // keeps it apart from the time-out above although both leave the size at 0.
    SimFaults faults;
    faults.bEmptyRead = true;
    simulator.SetFaults(faults);
    nSize = sizeof buffer;
    EXPECT_EQ(channel->Read(buffer, &nSize, 20), NIVRA_ERR_NO_DATA);
    EXPECT_EQ(nSize, 0);
}

TEST_F(OpenChannel, AnAsynchronousReadEndsAbortedWhenCancelledFromAnotherThread) {
    // A cancel with no read pending is a success and does nothing. The loop below depends on that,
    // since its first cancels may come too early and its last one too late.
    EXPECT_EQ(channel->CancelRead(), 0) << "nothing pending";
    uint8_t buffer[16];
    int32_t nSize = sizeof buffer;
    // Starts at 1, which is neither success nor an error status, so a read that never stored its
    // result would show. It is a plain variable written by the reader thread and may be looked at
    // only after the join.
    int32_t nStatus = 1;
    std::atomic<bool> bDone{false};
    std::thread reader([&] {
        nStatus = channel->ReadAsync(buffer, &nSize, LC_WAIT_FOREVER);
        bDone = true;
    });
    // The cancel may come before the read is pending; it is repeated until the read has ended.
    while (!bDone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_EQ(channel->CancelRead(), 0);
    }
    reader.join();
    EXPECT_EQ(nStatus, GC_ERR_ABORT);
    EXPECT_EQ(nSize, 0);

    // The cancel does not stick to the channel: the next read takes its packet as usual.
    simulator.PushPacket("/dev/nivra-lc0", 1, {9, 9});
    nSize = sizeof buffer;
    EXPECT_EQ(channel->ReadAsync(buffer, &nSize, 100), 0);
    EXPECT_EQ(nSize, 2);
}

TEST_F(OpenChannel, ASlowWriteStillSucceeds) {
    SimFaults faults;
    faults.nWriteDelayMs = 60;
    simulator.SetFaults(faults);
    const uint8_t data[4] = {1, 2, 3, 4};
    // Write returns the number of bytes written, so success is 4 here and not 0. The delay of 60
    // ms lies well within the limit of 1000 ms.
    EXPECT_EQ(channel->Write(data, 4, 1000), 4);
}

TEST_F(OpenChannel, ConfigurationAndProcessInformationPassThroughTheDriver) {
    uint32_t config[4] = {0, 0, 0x55, 0x3};
    EXPECT_EQ(channel->SetConfig(config), 0);
    const std::vector<uint32_t> record = simulator.LastConfigRecord();
    ASSERT_EQ(record.size(), 4u);
    // The caller passed 0 in the first word and 0x3 in the last. The record that reaches the
    // driver has the channel's place filled in: 0x10001 in the first word, and 0x10103 in the
    // last, where the caller's 0x3 is kept in the low bits.
    EXPECT_EQ(record[0], 1u | (1u << 16)) << "port 1, channel 1";
    EXPECT_EQ(record[2], 0x55u);
    EXPECT_EQ(record[3], (1u << 16) | (1u << 8) | 0x3u);

    simulator.SetProcessInfo({true, 2, 4, 0});
    uint32_t nCount = 0, nMax = 0;
    // Starts as true, the opposite of the expected answer, so the check fails if the call leaves
    // it untouched.
    bool bAllowed = true;
    EXPECT_EQ(channel->GetProcessInfo(&nCount, &nMax, &bAllowed), 0);
    EXPECT_EQ(nCount, 2u);
    EXPECT_EQ(nMax, 4u);
    EXPECT_FALSE(bAllowed);
}

TEST_F(OpenChannel, SetConfigRefreshesTheChannelsOwnConfigurationAndLeavesTheCallersRecord) {
    // The new length is picked up by SetConfig without a new Init. The zero in config[1] and the
    // 0x55 checked below show that what the channel fills in for the driver goes into a copy, so a
    // caller can pass the same record again.
    simulator.SetMaxTransfer("/dev/nivra-lc0", 2048);
    uint32_t config[4] = {0, 0, 0x55, 0x3};
    EXPECT_EQ(channel->SetConfig(config), 0);
    EXPECT_EQ(channel->GetMaxPacketSize(), 2048);
    EXPECT_EQ(config[1], 0u);
    EXPECT_EQ(config[2], 0x55u);
    // 512 is below the smallest accepted length of 1024. SetConfig then fails, and the 2048 taken
    // before stays in use.
    simulator.SetMaxTransfer("/dev/nivra-lc0", 512);
    EXPECT_EQ(channel->SetConfig(config), NIVRA_ERR_DRIVER);
    EXPECT_EQ(channel->GetMaxPacketSize(), 2048) << "a length no buffer can be sized by is not taken";
}

TEST_F(OpenChannel, TheDriversMaximumTransferLengthIsTakenOnlyWithinBounds) {
    // The accepted range is 1024 to 1048576 (1 << 20), both ends included. The rows stand on each
    // side of both ends, with 0 and the largest 32-bit value as the extremes; the latter would
    // turn into -1 as an int32_t.
    const struct {
        uint32_t nLength;
        int32_t nStatus;
    } cases[] = {{0, NIVRA_ERR_DRIVER}, {1023, NIVRA_ERR_DRIVER},           {1024, 0},
                 {1u << 20, 0},         {(1u << 20) + 1, NIVRA_ERR_DRIVER}, {0xFFFFFFFF, NIVRA_ERR_DRIVER}};
    for (const auto& each : cases) {
        simulator.SetMaxTransfer("/dev/nivra-lc0", each.nLength);
        // A new object for each row, because Init is refused on one that is already initialised.
        // After a refused length the packet size stays at -1. The channel of the fixture remains
        // open on the same port meanwhile.
        CDriverChannel fresh;
        EXPECT_EQ(fresh.Init(&port, false), each.nStatus) << each.nLength;
        EXPECT_EQ(fresh.GetMaxPacketSize(), each.nStatus == 0 ? static_cast<int32_t>(each.nLength) : -1)
            << each.nLength;
    }
}

// The simulated card's driver answering every read with a count above what the buffer holds.
class OverstatingDriver : public ILCDriverLink {
public:
    // Keeps a reference only: the wrapped driver must outlive this object. Handles pass through
    // unchanged, so those opened before the wrapper was put in place still work through it.
    explicit OverstatingDriver(ILCDriverLink& driver) : m_driver(driver) {}
    int ListInterfaces(std::vector<LC_INTERFACE_INFO>& interfaces) override {
        return m_driver.ListInterfaces(interfaces);
    }
    int Open(const char* pPath, LC_HANDLE* phDevice) override { return m_driver.Open(pPath, phDevice); }
    void Close(LC_HANDLE hDevice) override { m_driver.Close(hDevice); }
    int Control(LC_HANDLE hDevice, uint32_t nCode, const void* pIn, uint32_t nInSize, void* pOut, uint32_t nOutSize,
                uint32_t* pnReturned, uint32_t nTimeoutMs, LC_IO_REQUEST* pRequest) override {
        const int nRet =
            m_driver.Control(hDevice, nCode, pIn, nInSize, pOut, nOutSize, pnReturned, nTimeoutMs, pRequest);
        // Only the count of a successful read is raised; failures and other requests pass as they
        // are. A packet of 3 bytes is reported as 4099.
        if (nRet == 0 && nCode == LC_IOCTL_READ && pnReturned != nullptr) *pnReturned += 4096;
        return nRet;
    }
    int Cancel(LC_HANDLE hDevice, LC_IO_REQUEST* pRequest) override { return m_driver.Cancel(hDevice, pRequest); }

private:
    ILCDriverLink& m_driver;
};

TEST_F(OpenChannel, AReadCountIsBelievedOnlyUpToTheBuffer) {
    OverstatingDriver driver(simulator);
    // Replaces the link for the whole process. The last line of the test has to put the simulator
    // back before the local driver is destroyed, since the fixture still closes its channel and
    // port through the link afterwards.
    LibLC_SetDriverLink(&driver);
    uint8_t buffer[16];
    simulator.PushPacket("/dev/nivra-lc0", 1, {1, 2, 3});
    int32_t nSize = sizeof buffer;
    EXPECT_EQ(channel->ReadAsync(buffer, &nSize, 1000), 0);
    // The packet had 3 bytes and the driver claims 4099; the channel cuts the claim to the 16
    // bytes of the buffer. A caller that trusted the raw count would read past its end. The
    // synchronous read below keeps the same limit.
    EXPECT_EQ(nSize, 16);
    simulator.PushPacket("/dev/nivra-lc0", 1, {1, 2, 3});
    nSize = sizeof buffer;
    EXPECT_EQ(channel->Read(buffer, &nSize, 1000), 0);
    EXPECT_EQ(nSize, 16);
    LibLC_SetDriverLink(&simulator);
}

TEST_F(OpenChannel, ObjectsRefuseASecondInitAndKeepWhatIsOpen) {
    EXPECT_EQ(device.Init(lib.GetDevice(0)), NIVRA_ERR_NOT_INITIALIZED);
    EXPECT_EQ(port.Init(&device, 0), NIVRA_ERR_NOT_INITIALIZED);
    EXPECT_EQ(channel->Init(&port, false), NIVRA_ERR_NOT_INITIALIZED);
    // The device still answers after the refused second Init, so the refusal did not close or
    // replace its handle.
    EXPECT_EQ(device.GetDriverVersion(), 0x01000000u);
    CDriverDevice second;
    EXPECT_EQ(second.Init(nullptr), NIVRA_ERR_PARAMETER);
    // Closed here and not left to TearDown, so that the counts can show that the refused calls
    // left no handle or channel behind.
    CloseAll();
    EXPECT_EQ(simulator.OpenChannels(), 0);
    EXPECT_EQ(simulator.OpenHandles(), 0);
}

TEST(CardDriverStatus, LibraryStatusesMapToInternalOnes) {
    // Zero and positive values pass unchanged, since they can be byte counts: 12 stays 12. Several
    // library statuses share one internal status, so the mapping cannot be reversed. -14, a
    // cancelled request, becomes -1012, the value of GC_ERR_ABORT. A status without a row of its
    // own, such as -99, gets the same result as -13 and -16.
    const std::pair<int, int32_t> cases[] = {{0, 0},
                                             {12, 12},
                                             {-1, static_cast<int32_t>(0x80000026)},
                                             {-9, static_cast<int32_t>(0x80000026)},
                                             {-2, static_cast<int32_t>(0x80000004)},
                                             {-3, static_cast<int32_t>(0x80000046)},
                                             {-4, static_cast<int32_t>(0x80000048)},
                                             {-7, static_cast<int32_t>(0x80000048)},
                                             {-5, static_cast<int32_t>(0x80000003)},
                                             {-6, static_cast<int32_t>(0x80000047)},
                                             {-8, static_cast<int32_t>(0x8000000A)},
                                             {-10, -1012},
                                             {-14, -1012},
                                             {-11, static_cast<int32_t>(0x80000006)},
                                             {-15, static_cast<int32_t>(0x80000006)},
                                             {-12, static_cast<int32_t>(0x80000021)},
                                             {-13, static_cast<int32_t>(0x8000004A)},
                                             {-16, static_cast<int32_t>(0x8000004A)},
                                             {-99, static_cast<int32_t>(0x8000004A)}};
    for (const auto& [library, internal] : cases) EXPECT_EQ(MapLibLCError(library), internal) << library;
}

TEST_F(CardDriver, TheDriverLogLevelComesFromTheLogConfiguration) {
    // Worked out before TMPDIR changes, because temp_directory_path reads that variable; the
    // folder then stands in for the temporary directory, and the log configuration is written
    // beneath it.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lc-level-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "NivraSDKLog");
    const char* pOld = getenv("TMPDIR");
    // Copied because the setenv below may invalidate the text behind pOld. From then on pOld only
    // tells whether the variable was set at all.
    const std::string old = pOld != nullptr ? pOld : "";
    setenv("TMPDIR", folder.c_str(), 1);
    CDriverLib lib;
    lib.Init();
    ASSERT_EQ(lib.UpdateDeviceList(), 1);
    // The rows build on each other: after "9" the simulator still reports -1, after "5" it reports
    // 5, and after "x" it still reports 5. In another order the expected values would no longer
    // fit.
    for (const auto& [value, expected] : std::vector<std::pair<std::string, int>>{{"9", -1}, {"5", 5}, {"x", 5}}) {
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the Init below looks at the level.
        std::ofstream(folder / "NivraSDKLog" / "LogServer.ini") << "[Log]\nLogLevelLC=" << value << "\n";
        CDriverDevice device;
        ASSERT_EQ(device.Init(lib.GetDevice(0)), 0);
        EXPECT_EQ(simulator.LastLogLevel(), expected) << value;
        device.DeInit();
    }
    if (pOld != nullptr)
        setenv("TMPDIR", old.c_str(), 1);
    else
        unsetenv("TMPDIR");
    std::filesystem::remove_all(folder);
    lib.DeInit();
}

}  // namespace

namespace {

// The same library against the simulator process, through the driver socket.
TEST(CardDriverOverSocket, EnumeratesTransfersAndCancelsThroughTheDriverService) {
    // Each argument is a device path, a location in hexadecimal and a port count: "300" is listed
    // as 0x300, and a count of 0 as six ports. The cards are listed in the order given here, not
    // sorted by path.
    SimulatorProcess simulator({"/dev/lc-b:300:2", "/dev/lc-a:100:0"});
    const ScopedEnvironmentVariable driver("NIVRA_LC_DRIVER_SOCKET", simulator.SocketPath());
    LibLC_Init();
    ASSERT_EQ(LibLC_EnumDevices(), 2);
    LC_CARD_ENTRY* pCard = LibLC_GetDeviceList();
    EXPECT_STREQ(pCard->pchDevicePath, "/dev/lc-b");
    EXPECT_EQ(pCard->nLocation, 0x300u);
    EXPECT_EQ(pCard->pNext->nPortCount, 6u);

    CDriverDevice device;
    ASSERT_EQ(device.Init(pCard), 0);
    CDriverPort port;
    ASSERT_EQ(port.Init(&device, 1), 0);
    {
        // The inner block destroys the channel before the port and the device are closed below.
        CDriverChannel channel;
        ASSERT_EQ(channel.Init(&port, true), 0);
        uint8_t buffer[8];
        int32_t nSize = sizeof buffer;
        std::atomic<bool> bDone{false};
        int32_t nStatus = 1;
        std::thread reader([&] {
            nStatus = channel.ReadAsync(buffer, &nSize, LC_WAIT_FOREVER);
            bDone = true;
        });
        while (!bDone) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            channel.CancelRead();
        }
        reader.join();
        EXPECT_EQ(nStatus, GC_ERR_ABORT);
        nSize = sizeof buffer;
        // The earlier cancel has no effect on this read, which runs to its own time-out. A channel
        // opened as asynchronous serves synchronous reads as well.
        EXPECT_EQ(channel.Read(buffer, &nSize, 30), NIVRA_ERR_TIMEOUT);
    }
    EXPECT_EQ(device.WriteRegister(0x350000, 4), 0);
    // The register is read back from the simulator and not through the library, which shows that
    // the write crossed the socket. The address is given in hexadecimal without a prefix.
    EXPECT_EQ(simulator.Command("reg /dev/lc-b 350000"), "4");
    port.DeInit();
    device.DeInit();

    // The command without arguments leaves the simulator with no cards, so the listing ends in -4.
    simulator.Command("cards");
    EXPECT_EQ(LibLC_EnumDevices(), -4);
    LibLC_FreeDeviceList();
}

// A GenCP command frame for port 0 of the simulated card: big-endian prefix, address, then the rest.
std::vector<uint8_t> CommandFrame(uint16_t nCommand, uint16_t nId, uint64_t nAddress, std::vector<uint8_t> rest) {
    // Counts the 8 address bytes and what follows them, but not the 8 bytes of prefix. A read
    // command with 4 bytes after the address has a length of 12 and a frame of 20 bytes, the 20
    // that the tests pass as the write size.
    const uint16_t nScd = static_cast<uint16_t>(8 + rest.size());
    std::vector<uint8_t> frame = {0x40,
                                  0,
                                  static_cast<uint8_t>(nCommand >> 8),
                                  static_cast<uint8_t>(nCommand),
                                  static_cast<uint8_t>(nScd >> 8),
                                  static_cast<uint8_t>(nScd),
                                  static_cast<uint8_t>(nId >> 8),
                                  static_cast<uint8_t>(nId)};
    // Highest byte first: 0x4000 ends in the bytes 0x40 and 0x00 after six zeros.
    for (int i = 7; i >= 0; --i) frame.push_back(static_cast<uint8_t>(nAddress >> (8 * i)));
    frame.insert(frame.end(), rest.begin(), rest.end());
    return frame;
}

// The simulator process with one card of two ports behind the driver socket, the card's port 0
// open through the driver objects and a synchronous channel on it.
class ChannelOverSocket : public ::testing::Test {
protected:
    void SetUp() override {
        LibLC_Init();
        ASSERT_EQ(LibLC_EnumDevices(), 1);
        ASSERT_EQ(device.Init(LibLC_GetDeviceList()), 0);
        ASSERT_EQ(port.Init(&device, 0), 0);
        ASSERT_EQ(channel.emplace().Init(&port, false), 0);
    }

    void TearDown() override {
        channel.reset();
        port.DeInit();
        device.DeInit();
        LibLC_FreeDeviceList();
    }

    // Until the simulator's count (one of its commands) reaches nAtLeast; false after ten seconds.
    bool CountReaches(const char* pCount, int nAtLeast) {
        for (int i = 0; i < 2000; ++i) {
            // Asking does not raise the count of requests itself: the tests take the difference of
            // two such answers and expect exactly the requests they made in between.
            if (std::stoi(simulator.Command(pCount)) >= nAtLeast) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    SimulatorProcess simulator{{"/dev/lc-a:100:2"}};
    // The order of these members matters. The simulator has to run before its socket path can be
    // put into the environment, and both are in place before SetUp calls the library. Destruction
    // runs the other way, so the variable is restored before the simulator ends.
    const ScopedEnvironmentVariable driver{"NIVRA_LC_DRIVER_SOCKET", simulator.SocketPath()};
    CDriverDevice device;
    CDriverPort port;
    std::optional<CDriverChannel> channel;
};

// The command and the read of its answer go out together; the write's outcome is what counts.
TEST_F(ChannelOverSocket, ACommandAndTheReadOfItsAnswerGoOutTogether) {
    simulator.Command("set /dev/lc-a 4000 0a0b0c0d");
    const std::vector<uint8_t> readFrame = CommandFrame(0x0800, 1, 0x4000, {0, 0, 0, 4});
    uint8_t answer[1024] = {};
    int32_t nSize = sizeof answer;
    int32_t nReadStatus = 1;
    const int nRequestsBefore = std::stoi(simulator.Command("requests"));
    // The return value belongs to the write, 20 bytes; the read reports apart, through its own
    // status and size. The counts of requests around the call show that both travelled as one.
    EXPECT_EQ(channel->WriteRead(readFrame.data(), 20, answer, &nSize, &nReadStatus, 300), 20);
    EXPECT_EQ(std::stoi(simulator.Command("requests")) - nRequestsBefore, 1) << "one request to the driver";
    EXPECT_EQ(nReadStatus, 0);
    ASSERT_EQ(nSize, 12) << "prefix and the 4 bytes";
    EXPECT_EQ(std::vector<uint8_t>(answer + 8, answer + 12), (std::vector<uint8_t>{10, 11, 12, 13}));

    // The refused write's status comes back, not the read's: that one is withdrawn, not waited for
    // to its time-out.
    simulator.Command("faults upgradebusy=1");
    // The frame has 56 bytes: 8 of prefix, 8 of address and 40 of data. The fault set above has
    // the driver refuse it as busy.
    const std::vector<uint8_t> firmwareFrame = CommandFrame(0x0802, 2, 0x200004, std::vector<uint8_t>(40, 7));
    nSize = sizeof answer;
    nReadStatus = 1;
    const UnloadedStopwatch refused;
    EXPECT_EQ(channel->WriteRead(firmwareFrame.data(), static_cast<int32_t>(firmwareFrame.size()), answer, &nSize,
                                 &nReadStatus, 4000),
              NIVRA_ERR_BUSY);
    // The read was allowed 4 seconds, so ending in under 2 proves that nobody waited for it.
    EXPECT_LT(refused.Elapsed(), std::chrono::seconds(2));
    EXPECT_EQ(nReadStatus, GC_ERR_ABORT);
    EXPECT_EQ(nSize, 0);
    EXPECT_EQ(LibLC_GetLastStatus(), LIBLC_ERROR_BUSY);

    // Nothing of the withdrawn read is left over for the next command.
    simulator.Command("faults");
    const std::vector<uint8_t> nextFrame = CommandFrame(0x0800, 3, 0x4000, {0, 0, 0, 4});
    nSize = sizeof answer;
    EXPECT_EQ(channel->WriteRead(nextFrame.data(), 20, answer, &nSize, &nReadStatus, 300), 20);
    EXPECT_EQ(nReadStatus, 0);
    ASSERT_EQ(nSize, 12);
    // The low byte of the command's id, which the answer repeats. An answer left over from one of
    // the earlier commands would show 1 or 2.
    EXPECT_EQ(answer[7], 3) << "the answer to the third command";

    EXPECT_EQ(channel->WriteRead(nullptr, 20, answer, &nSize, &nReadStatus, 300), NIVRA_ERR_PARAMETER);
    nSize = 1025;
    EXPECT_EQ(channel->WriteRead(nextFrame.data(), 20, answer, &nSize, &nReadStatus, 300), NIVRA_ERR_PARAMETER)
        << "a read buffer beyond the maximum transfer";
}

// A write on its own carries the caller's bytes behind its request, as they stand, into the card.
TEST_F(ChannelOverSocket, AWriteOnItsOwnLandsTheCallersBytesInTheCard) {
    std::vector<uint8_t> bytes(40);
    // Forty different values, 0x61 to 0x88, so that a shifted, repeated or missing byte changes
    // the comparison.
    std::iota(bytes.begin(), bytes.end(), uint8_t{0x61});
    const std::vector<uint8_t> writeFrame = CommandFrame(0x0802, 1, 0x4010, bytes);
    const int nRequestsBefore = std::stoi(simulator.Command("requests"));
    EXPECT_EQ(channel->Write(writeFrame.data(), static_cast<int32_t>(writeFrame.size()), 300),
              static_cast<int32_t>(writeFrame.size()));
    EXPECT_EQ(std::stoi(simulator.Command("requests")) - nRequestsBefore, 1) << "one request to the driver";
    uint8_t answer[1024] = {};
    int32_t nSize = sizeof answer;
    // Taking the answer first makes sure that the card has carried out the command before its
    // memory is examined.
    EXPECT_EQ(channel->Read(answer, &nSize, 300), 0);
    EXPECT_EQ(simulator.Command("get /dev/lc-a 4010 40"), HexOf(std::string(bytes.begin(), bytes.end())));
}

// An open whose caller stopped waiting and that the driver carried out later holds a card handle or
// a channel no caller knows of: the next request gives it back, also when another connection is
// idle beside the one that owes the open's answer.
TEST_F(ChannelOverSocket, AnOpenAnsweredAfterItsCallerStoppedWaitingIsGivenBack) {
    // Each row names the simulator's count that an open raises and the library call that makes the
    // open. Both kinds have to be given back when their answer comes too late.
    const struct {
        const char* pWhat;
        const char* pCount;
        std::function<bool()> open;
    } opens[] = {
        {"a card handle", "handles", [&] { return LibLC_OpenDevice(LibLC_GetDeviceList()) != nullptr; }},
        {"a channel", "channels", [&] { return LibLC_InitChannel(port.Handle(), false) != nullptr; }},
    };
    for (const auto& each : opens) {
        const std::string before = simulator.Command(each.pCount);
        const int nRequests = std::stoi(simulator.Command("requests"));
        const int nAnswers = std::stoi(simulator.Command("answers"));
        // The driver needs 300 ms for an open whose caller waits only 50 ms, so it succeeds after
        // the caller has left. The read ends at 150 ms, in between, which leaves its connection
        // idle while the other one still owes an answer.
        simulator.Command("faults opendelay=300");
        // A read on a connection of its own, answered at its time-out, while the open is made.
        std::thread reader([&] {
            uint8_t buffer[8];
            int32_t nSize = sizeof buffer;
            EXPECT_EQ(channel->Read(buffer, &nSize, 150), NIVRA_ERR_TIMEOUT);
        });
        // The open may start only when the driver has the read. Otherwise it could find the read's
        // connection free, and there would be no second connection for the test to examine.
        ASSERT_TRUE(CountReaches("requests", nRequests + 1));
        {
            // Limits requests to 50 ms while it is in scope; the block ends before the requests
            // below, which need the usual limit.
            CLCRequestBound bound(50);
            EXPECT_FALSE(each.open()) << each.pWhat;
            EXPECT_EQ(LibLC_GetLastStatus(), LIBLC_ERROR_TIMEOUT) << each.pWhat;
        }
        reader.join();
        simulator.Command("faults");
        ASSERT_TRUE(CountReaches("answers", nAnswers + 2)) << "the read's answer and the late open's";
        // The late open has taken effect in the driver, so the count is off by what no caller
        // holds. It must be seen here, before the next request, or the return to the old count
        // below would prove nothing.
        EXPECT_NE(simulator.Command(each.pCount), before) << each.pWhat << " held by the late open";
        EXPECT_EQ(device.WriteRegister(0x350000, 4), 0);
        EXPECT_EQ(simulator.Command(each.pCount), before) << each.pWhat << " given back by the next request";
    }
}

// A driver service that never takes its connections, its queue of them full.
class UnansweringDriverService {
public:
    explicit UnansweringDriverService(const std::string& path) : m_path(path) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        strcpy(address.sun_path, m_path.c_str());
        // bind fails when the path already exists, so a socket file left over from before is
        // removed first.
        unlink(m_path.c_str());
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 1) != 0)
            throw std::runtime_error("cannot listen on " + m_path);
        // Nothing ever accepts, so the connections made here stay in the queue. Their descriptors
        // are kept open for as long as the object lives; closing them earlier would not match a
        // service that is full.
        m_queued = FillConnectionQueue(m_path);
    }
    ~UnansweringDriverService() {
        for (int fd : m_queued) close(fd);
        close(m_listener);
        unlink(m_path.c_str());
    }
    // The object owns its descriptors and the socket file; a copy would close and remove them
    // twice.
    UnansweringDriverService(const UnansweringDriverService&) = delete;
    UnansweringDriverService& operator=(const UnansweringDriverService&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    int m_listener = -1;
    std::vector<int> m_queued;
};

// Runs the step on a thread of its own; a step still running after a minute waits without limit,
// and the test program ends, the simulator with it, rather than wait for ever.
template <class Step>
void RunOrEndTheProgram(SimulatorProcess& simulator, const char* pWhat, Step step) {
    std::packaged_task<void()> task(step);
    // Taken before the task moves into the thread, since the moved-from task has no result to wait
    // for.
    std::future<void> done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) {
        fprintf(stderr, "%s did not return within a minute\n", pWhat);
        // _Exit runs no destructors, so the simulator has to be killed by hand or it would outlive
        // the test program. Returning is no way out: destroying a thread that still runs ends the
        // program through std::terminate.
        simulator.Kill();
        std::_Exit(1);
    }
    runner.join();
}

// Every request waits for the driver within its limit, connecting included; a cancel reaches a
// read that is still connecting.
TEST(CardDriverOverSocket, AServiceThatTakesNoConnectionEndsEachRequestAtItsLimitAndACancelReachesIt) {
    SimulatorProcess simulator({"/dev/lc-a:100:4"});
    const ScopedEnvironmentVariable driver("NIVRA_LC_DRIVER_SOCKET", simulator.SocketPath());
    LibLC_Init();
    ASSERT_EQ(LibLC_EnumDevices(), 1);
    // The handles are opened while the service still answers. Only the requests made on them later
    // meet the one that takes no connection.
    LIBLC_DEVICE hDevice = LibLC_OpenDevice(LibLC_GetDeviceList());
    LIBLC_PORT hPort = LibLC_OpenPort(hDevice, 3);
    LIBLC_CHANNEL hChannel = LibLC_InitChannel(hPort, true);
    ASSERT_NE(hChannel, nullptr);
    {
        // The same driver behind a service that takes no new connection: the link has none to it.
        UnansweringDriverService stalled(simulator.SocketPath() + ".stalled");
        // Later requests look for the driver at this path. At the end of the block the variable
        // goes back to the running simulator, which the closing calls after it need.
        const ScopedEnvironmentVariable toStalled("NIVRA_LC_DRIVER_SOCKET", stalled.Path());
        RunOrEndTheProgram(simulator, "requests to a service that takes no connection", [&] {
            const struct {
                const char* pWhat;
                std::function<int()> request;
                std::chrono::milliseconds limit;
            } requests[] = {
                {"a control request",
                 [&] {
                     uint8_t info[16] = {};
                     return LibLC_ControlChannel(hChannel, LIBLC_CHANNEL_GET_INFO, info, sizeof info);
                 },
                 std::chrono::milliseconds(5000)},
                {"a read, its time-out and the way back of the driver's answer",
                 [&] {
                     uint8_t buffer[8];
                     return LibLC_ReadChannel(hChannel, buffer, sizeof buffer, 200);
                 },
                 std::chrono::milliseconds(1200)},
            };
            for (const auto& each : requests) {
                const auto start = std::chrono::steady_clock::now();
                const UnloadedStopwatch unloaded;
                EXPECT_EQ(each.request(), LIBLC_ERROR_TIMEOUT) << each.pWhat;
                // Each request must last almost its whole limit and not much longer: the read
                // between 1150 and 2200 ms, the control request between 4950 and 6000 ms. Giving
                // up at once on the full queue would fail the lower bound, waiting without limit
                // the upper one.
                EXPECT_GE(std::chrono::steady_clock::now() - start, each.limit - std::chrono::milliseconds(50))
                    << each.pWhat << ": it kept trying to the end of its limit";
                EXPECT_LT(unloaded.Elapsed(), each.limit + std::chrono::seconds(1)) << each.pWhat;
            }
        });
        RunOrEndTheProgram(simulator, "a cancelled read", [&] {
            std::atomic<bool> bDone{false};
            int nStatus = 1;
            std::thread reader([&] {
                uint8_t buffer[64];
                int nSize = sizeof buffer;
                nStatus = LibLC_ReadChannelAsync(hChannel, buffer, &nSize, LC_WAIT_FOREVER);
                bDone = true;
            });
            // Most likely trying to connect by now; a cancel before the read has begun finds nothing.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Repeated until the read has ended, because a cancel that finds no read succeeds
            // without effect and the read itself has no time-out.
            while (!bDone) {
                EXPECT_EQ(LibLC_CancelRead(hChannel), 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            reader.join();
            EXPECT_EQ(nStatus, LIBLC_ERROR_CANCELED);
        });
    }
    EXPECT_EQ(LibLC_FreeChannel(hChannel), 0);
    EXPECT_EQ(LibLC_ClosePort(hPort), 0);
    EXPECT_EQ(LibLC_CloseDevice(hDevice), 0);
    LibLC_FreeDeviceList();
}

// A cancel that meets an arriving packet leaves it to one read, the cancelled one or the next; a
// cancelled read has ended in the driver before the next command of its channel is answered, also
// when the driver notices the hang-up late.
TEST(CardDriverOverSocket, ACancelledReadKeepsWhatArrivedAndNeverTakesALaterAnswer) {
    SimulatorProcess simulator({"/dev/lc-a:100:1"});
    const ScopedEnvironmentVariable driver("NIVRA_LC_DRIVER_SOCKET", simulator.SocketPath());
    LibLC_Init();
    ASSERT_EQ(LibLC_EnumDevices(), 1);
    LIBLC_DEVICE hDevice = LibLC_OpenDevice(LibLC_GetDeviceList());
    LIBLC_PORT hPort = LibLC_OpenPort(hDevice, 0);
    LIBLC_CHANNEL hChannel = LibLC_InitChannel(hPort, true);
    ASSERT_NE(hChannel, nullptr);
    // One read's result, filled by the reader thread and looked at after its join. The atomic
    // member makes it impossible to copy, hence the std::ref when it is handed to the thread.
    struct Read {
        int nStatus = 1;
        int nSize = 0;
        uint8_t data[64] = {};
        std::atomic<bool> bDone{false};
    };
    const auto readAsync = [&](Read& read) {
        read.nSize = sizeof read.data;
        read.nStatus = LibLC_ReadChannelAsync(hChannel, read.data, &read.nSize, LC_WAIT_FOREVER);
        read.bDone = true;
    };
    RunOrEndTheProgram(simulator, "cancels meeting packets", [&] {
        std::vector<int> received;
        for (int round = 0; round < 200; ++round) {
            Read read;
            std::thread reader(readAsync, std::ref(read));
            char packet[8];
            // Four hexadecimal digits are two bytes on the port: round 5 is pushed as "0005",
            // arrives as 0x00 and 0x05 and is put together again as 5.
            snprintf(packet, sizeof packet, "%04x", round);
            simulator.Command(std::string("push /dev/lc-a 0 ") + packet);
            EXPECT_EQ(LibLC_CancelRead(hChannel), 0);
            // A read that began only after its cancel takes the packet.
            reader.join();
            if (read.nStatus == 0 && read.nSize == 2) received.push_back((read.data[0] << 8) | read.data[1]);
            uint8_t left[64];
            // Picks up the packet when the cancel won. When the cancelled read already took it,
            // this one finds nothing and ends after 20 ms, so a round adds one number either way.
            // A packet lost or delivered twice breaks the sequence 0 to 199.
            if (LibLC_ReadChannel(hChannel, left, sizeof left, 20) == 2) received.push_back((left[0] << 8) | left[1]);
        }
        std::vector<int> expected(200);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(received, expected) << "each packet taken once, in order";
    });
    simulator.Command("set /dev/lc-a 4000 0a0b0c0d");
    simulator.Command("faults hangupdelay=20");
    RunOrEndTheProgram(simulator, "cancels before commands", [&] {
        int nWrong = 0;
        for (int round = 0; round < 150; ++round) {
            Read read;
            // The count before the read starts; the loop below waits for it to change. Without
            // that wait the cancel could come before the read and find nothing, and the read would
            // then compete for the command's answer.
            const int nAsked = std::stoi(simulator.Command("requests"));
            std::thread reader(readAsync, std::ref(read));
            // The cancel meets the read once the driver has it, a little later in some rounds.
            while (std::stoi(simulator.Command("requests")) == nAsked) std::this_thread::yield();
            // 0, 500 or 1000 microseconds by turns, so that the cancel meets the read at different
            // moments in the driver.
            std::this_thread::sleep_for(std::chrono::microseconds(round % 3 * 500));
            EXPECT_EQ(LibLC_CancelRead(hChannel), 0);
            // The round serves as the command's id, which the answer carries back in bytes 6 and
            // 7, high byte first. An answer that belongs to an earlier round is recognised by it.
            const std::vector<uint8_t> frame = CommandFrame(0x0800, static_cast<uint16_t>(round), 0x4000, {0, 0, 0, 4});
            uint8_t answer[64] = {};
            int nSize = sizeof answer;
            const int nWritten = LibLC_WriteReadChannel(hChannel, frame.data(), 20, answer, &nSize, 300, nullptr);
            reader.join();
            // A cancelled read takes nothing that came after its cancel.
            EXPECT_EQ(read.nStatus, LIBLC_ERROR_CANCELED) << round;
            EXPECT_EQ(nWritten, 20) << round;
            // A fatal assertion leaves only this lambda. The reader is already joined at this
            // point; left running, its destruction would end the program.
            ASSERT_EQ(nSize, 12) << round << ": the command's answer came to its own read";
            nWrong += (answer[6] << 8 | answer[7]) != round;
        }
        EXPECT_EQ(nWrong, 0) << "answers to an earlier command";
    });
    simulator.Command("faults");
    EXPECT_EQ(LibLC_FreeChannel(hChannel), 0);
    EXPECT_EQ(LibLC_ClosePort(hPort), 0);
    EXPECT_EQ(LibLC_CloseDevice(hDevice), 0);
    LibLC_FreeDeviceList();
}

// Requests that time out keep their connection, whose late answers are dropped before the next
// request's own: a stopped service is not sent a new connection for each.
TEST(CardDriverOverSocket, AServiceThatStopsAnsweringIsSentNoNewConnectionPerTimedOutRequest) {
    SimulatorProcess simulator({"/dev/lc-a:100:2"});
    const ScopedEnvironmentVariable driver("NIVRA_LC_DRIVER_SOCKET", simulator.SocketPath());
    LibLC_Init();
    ASSERT_EQ(LibLC_EnumDevices(), 1);
    LIBLC_DEVICE hDevice = LibLC_OpenDevice(LibLC_GetDeviceList());
    LIBLC_PORT hPort = LibLC_OpenPort(hDevice, 0);
    LIBLC_CHANNEL hChannel = LibLC_InitChannel(hPort, false);
    ASSERT_NE(hChannel, nullptr);
    // Asking for the count takes a connection too, so the second question alone accounts for the
    // difference of 1 expected at the end.
    const int nBefore = std::stoi(simulator.Command("connections"));
    // Between here and Resume the simulator cannot be asked anything, since it answers nobody.
    simulator.Stop();
    RunOrEndTheProgram(simulator, "reads from a stopped service", [&] {
        // Four reads give up after 1 ms each, and their answers are still owed when the service
        // goes on. The control request after Resume has to get past them to its own.
        for (int i = 0; i < 4; ++i) {
            uint8_t buffer[64];
            EXPECT_EQ(LibLC_ReadChannel(hChannel, buffer, sizeof buffer, 1), LIBLC_ERROR_TIMEOUT);
        }
    });
    simulator.Resume();
    uint8_t info[16] = {};
    EXPECT_EQ(LibLC_ControlChannel(hChannel, LIBLC_CHANNEL_GET_INFO, info, sizeof info), 0);
    // The maximum transfer length stands in bytes 4 and 5, low byte first: 0x00 and 0x04 make
    // 1024.
    EXPECT_EQ(info[4] | (info[5] << 8), 1024) << "the channel's own answer, not one of the reads'";
    EXPECT_EQ(std::stoi(simulator.Command("connections")) - nBefore, 1) << "no connection but the count's own";
    EXPECT_EQ(LibLC_FreeChannel(hChannel), 0);
    EXPECT_EQ(LibLC_ClosePort(hPort), 0);
    EXPECT_EQ(LibLC_CloseDevice(hDevice), 0);
    LibLC_FreeDeviceList();
}

}  // namespace
