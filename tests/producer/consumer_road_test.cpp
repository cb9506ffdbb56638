#include "simulated_cards.h"

#include "LibLightController/LCSocketLink.h"

#include "support/fork_beside_threads.h"
#include "support/test_programs.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::map<std::string, std::string> Lines(const std::string& output) {
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const size_t nEqual = line.find('=');
        if (nEqual != std::string::npos) values[line.substr(0, nEqual)] = line.substr(nEqual + 1);
    }
    return values;
}

TEST(ProducerConsumerRoad, AConsumerListsOpensReadsAndWritesTheSimulatedCards) {
    SimulatedCards cards;
    // The producer logs into the user's state folder, here a temporary one; never the working folder.
    const std::string output =
        CommandOutput("cd '" + cards.folder.string() + "' && XDG_STATE_HOME='" + cards.folder.string() + "/state' " +
                      GENTL_CONSUMER + " " + NIVRA_LC_PRODUCER + " road '" + cards.folder.string() + "'");
    const std::map<std::string, std::string> road = Lines(output);
    EXPECT_EQ(road.at("resolved"), "68");
    EXPECT_EQ(road.at("init"), "0");
    EXPECT_EQ(road.at("tlopen"), "0");
    EXPECT_EQ(road.at("update"), "0 1");
    EXPECT_EQ(road.at("interfaces"), "2");
    // Sorted by PCI location: the card at bus 1 comes first.
    EXPECT_EQ(road.at("if0.id"), "LC-4000-SN100-100");
    EXPECT_EQ(road.at("if0.name"), "LC-4000-1");
    EXPECT_EQ(road.at("if0.type"), "LC");
    EXPECT_EQ(road.at("if0.serial"), "SN100");
    EXPECT_EQ(road.at("if0.bus"), "1");
    EXPECT_EQ(road.at("if0.user"), "bar light");
    EXPECT_EQ(road.at("if1.id"), "LC-4000-SN300-300");
    EXPECT_EQ(road.at("if1.name"), "LC-4000-2");
    EXPECT_EQ(road.at("if1.bus"), "3");

    const std::string systemZip = (cards.folder / "system.zip").string();
    const std::string systemSize = std::to_string(FileBytes(systemZip).size());
    std::ostringstream hexSize;
    hexSize << std::hex << FileBytes(systemZip).size();
    const std::string systemUrl = "Local:SystemModule.zip;10000;" + hexSize.str();
    EXPECT_EQ(road.at("tl.url_size_query"), "0 " + std::to_string(systemUrl.size() + 2));
    EXPECT_EQ(road.at("tl.url"), "0 " + systemUrl + " " + std::to_string(systemUrl.size() + 2));
    EXPECT_EQ(road.at("tl.description_read"), "0 " + systemSize);
    EXPECT_NE(CommandOutput("unzip -t '" + systemZip + "'").find("No errors detected"), std::string::npos);
    EXPECT_EQ(
        PythonScriptOutput("check_system_description.py", "'" + systemZip + "'"),
        "entries SystemModule.xml 8\n"
        "root TLModule RUDIRID TL RegisterMap None 1.0.1 1.0.2\n"
        "GenTLVersionMajor Integer IntReg 0x1000 4 RO Expert TLPort GenTL Major Version|GenTL Major Version Register "
        "LittleEndian/Unsigned\n"
        "GenTLVersionMinor Integer IntReg 0x1004 4 RO Expert TLPort GenTL Minor Version|GenTL Minor Version Register "
        "LittleEndian/Unsigned\n"
        "TLVendorName String StringReg 0x1008 64 RO Beginner TLPort Transport Layer Vendor Name|Transport Layer Vendor "
        "Name Register\n"
        "TLModelName String StringReg 0x1048 64 RO Beginner TLPort Transport Layer Model Name|Transport Layer Model "
        "Name Register\n"
        "TLVersion String StringReg 0x1088 64 RO Guru TLPort Transport Layer Version|Transport Layer Version Register\n"
        "TLID String StringReg 0x10C8 256 RO Beginner TLPort Transport Layer ID|Transport Layer ID Register\n"
        "TLPath String StringReg 0x11C8 512 RO Beginner TLPort Transport Layer Path|Transport Layer Path Register\n"
        "TLType String StringReg 0x13C8 16 RO Beginner TLPort Transport Layer Type|Transport Layer Type Register\n"
        "port Invisible RW\n");

    // Access 1 reads only; 2 and 3 write.
    EXPECT_EQ(road.at("access1"), "0 write -1005");
    EXPECT_EQ(road.at("access2"), "0 write 0");
    EXPECT_EQ(road.at("access3"), "0 write 0");

    std::ostringstream cardSize;
    cardSize << std::hex << cards.description.size();
    EXPECT_EQ(road.at("ifopen"), "0");
    EXPECT_EQ(road.at("if.url_size_query"), "-1009 0");
    EXPECT_EQ(road.at("if.url"), "0 local:protocol_interface_xml.zip;100000;" + cardSize.str() + " " +
                                     std::to_string(std::string("local:protocol_interface_xml.zip;100000;").size() +
                                                    cardSize.str().size() + 2));
    EXPECT_EQ(road.at("if.description_read"), "0 " + std::to_string(cards.description.size()));
    const std::string cardZip = (cards.folder / "card.zip").string();
    EXPECT_EQ(FileBytes(cardZip), cards.description);
    EXPECT_NE(CommandOutput("unzip -t '" + cardZip + "'").find("No errors detected"), std::string::npos);

    EXPECT_EQ(road.at("trigger"), "0");
    EXPECT_EQ(cards.simulator.Command("reg " + kCardAt100.path + " 350000"), "4") << "bit 2 for the third trigger word";
    EXPECT_EQ(road.at("write"), "0");
    EXPECT_EQ(cards.simulator.Command("get " + kCardAt100.path + " 4008 4"), "e8030000");
    EXPECT_EQ(road.at("read"), "0 1000");
    EXPECT_EQ(road.at("ifclose"), "0");
    EXPECT_EQ(road.at("tlclose"), "0");
    EXPECT_EQ(road.at("closelib"), "0");
    // The identity refresh set each card's clock.
    EXPECT_NE(cards.simulator.Command("get " + kCardAt300.path + " 50100 4"), "00000000");
    EXPECT_TRUE(std::filesystem::exists(cards.folder / "state" / "NivraSDKLog" / "RUDIRIDCTI_LC_00.log"));
    EXPECT_FALSE(std::filesystem::exists(cards.folder / "NivraSDKLog"));
}

}  // namespace

namespace {

// The consumer in a mode that waits for a line on its input: holding (it opens the first
// interface and keeps it until released) or polling.
class HoldingConsumer {
public:
    // Runs in the given working folder, where the producer writes its log.
    explicit HoldingConsumer(const std::filesystem::path& folder, const char* pMode = "hold") {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe");
        m_pid = fork();
        if (m_pid == 0) {
            // The consumer ends with the test program, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            close(toChild[1]);
            close(fromChild[0]);
            if (chdir(folder.c_str()) != 0) _exit(126);
            execl(GENTL_CONSUMER, GENTL_CONSUMER, NIVRA_LC_PRODUCER, pMode, static_cast<char*>(nullptr));
            _exit(127);
        }
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_out = fdopen(fromChild[0], "r");
    }

    ~HoldingConsumer() {
        if (m_in >= 0) close(m_in);
        if (m_out != nullptr) fclose(m_out);
        if (!m_bEnded) waitpid(m_pid, nullptr, 0);
    }

    HoldingConsumer(const HoldingConsumer&) = delete;
    HoldingConsumer& operator=(const HoldingConsumer&) = delete;

    // The value of the next line with this key.
    std::string Next(const std::string& key) {
        char line[256];
        while (fgets(line, sizeof line, m_out) != nullptr) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (text.rfind(key + "=", 0) == 0) return text.substr(key.size() + 1);
        }
        return "(ended)";
    }

    void Release() {
        if (write(m_in, "\n", 1) != 1) throw std::runtime_error("release");
    }

    // Whether the process ended within the time, with status 0; one that did not is killed.
    bool EndsWithin(std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= end) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
                m_bEnded = true;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_bEnded = true;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    bool m_bEnded = false;
    pid_t m_pid = -1;
    int m_in = -1;
    FILE* m_out = nullptr;
};

TEST(ProducerConsumerRoad, ASecondProcessIsRefusedAtTheDriversLimitAndTheCachedDescriptionServesTheNext) {
    SimulatedCards cards;
    cards.simulator.Command("process 1");
    {
        HoldingConsumer first(cards.folder);
        EXPECT_EQ(first.Next("open"), "0");
        HoldingConsumer second(cards.folder);
        EXPECT_EQ(second.Next("open"), "-1005") << "the driver allows one process per interface";
        second.Release();
        EXPECT_EQ(second.Next("closelib"), "0");
        first.Release();
        EXPECT_EQ(first.Next("closelib"), "0");
    }
    // The first and the refused second process each fetched it: the cache is written at close.
    const int nReads = cards.DescriptionReads();
    EXPECT_EQ(nReads, 2);
    HoldingConsumer third(cards.folder);
    EXPECT_EQ(third.Next("open"), "0") << "the interface is free again";
    third.Release();
    EXPECT_EQ(third.Next("closelib"), "0");
    EXPECT_EQ(cards.DescriptionReads(), nReads) << "the description came from the disk cache";
}

}  // namespace

namespace {

struct ConsumerEnd {
    std::map<std::string, std::string> lines;
    int nStatus = -1;  // exit status; -1 when ended by a signal
    int nSignal = 0;
};

// Runs the consumer in one mode in the cards' folder and waits for it to end, however it ends. The
// shell words before it (a limit, an environment variable) apply to it.
ConsumerEnd RunConsumer(const SimulatedCards& cards, const std::string& mode, const std::string& before = "") {
    const std::string command = "cd '" + cards.folder.string() + "' && " + before + " exec " + GENTL_CONSUMER + " " +
                                NIVRA_LC_PRODUCER + " " + mode;
    FILE* pipe = popen(MarkedCommand(command).c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
    std::string output;
    char chunk[4096];
    size_t nRead = 0;
    while ((nRead = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, nRead);
    const int status = pclose(pipe);
    ConsumerEnd end;
    end.lines = Lines(output);
    if (WIFEXITED(status)) end.nStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) end.nSignal = WTERMSIG(status);
    return end;
}

TEST(ProducerConsumerRoad, AConsumerThatEndsOrUnloadsTheLibraryWithoutClosingItEndsWithItsOwnStatus) {
    SimulatedCards cards;
    // Unloaded right after initialisation the library leaves the process; an open System keeps it.
    const struct {
        const char* pMode;
        int nStatus;
        bool bOpens;
        const char* pUnloaded;
    } cases[] = {{"leave", 23, true, ""}, {"unload", 24, false, "1"}, {"unload-open", 25, true, "0"}};
    for (const auto& each : cases) {
        ConsumerEnd end = RunConsumer(cards, each.pMode);
        EXPECT_EQ(end.lines["init"], "0") << each.pMode;
        if (each.bOpens) {
            EXPECT_EQ(end.lines["open"], "0") << each.pMode;
            EXPECT_EQ(end.lines["event"], "0") << each.pMode;
            EXPECT_EQ(end.lines["read"], "0") << each.pMode;
        }
        EXPECT_EQ(end.lines["unloaded"], each.pUnloaded) << each.pMode;
        EXPECT_EQ(end.nSignal, 0) << each.pMode;
        EXPECT_EQ(end.nStatus, each.nStatus) << each.pMode;
    }
}

// A driver service that answers every request with success and a size of almost 4 GiB that it
// never sends.
class LyingDriver {
public:
    explicit LyingDriver(const std::filesystem::path& socketPath) : m_path(socketPath.string()) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        strcpy(address.sun_path, m_path.c_str());
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_listener, 8) != 0)
            throw std::runtime_error("cannot listen on " + m_path);
        m_server = std::thread([this] { Serve(); });
    }
    ~LyingDriver() {
        shutdown(m_listener, SHUT_RDWR);
        m_server.join();
        close(m_listener);
        unlink(m_path.c_str());
    }
    LyingDriver(const LyingDriver&) = delete;
    LyingDriver& operator=(const LyingDriver&) = delete;

    const std::string& Path() const { return m_path; }

private:
    void Serve() {
        for (;;) {
            const int fd = accept(m_listener, nullptr, nullptr);
            if (fd < 0) return;
            LC_WIRE_REQUEST request = {};
            std::vector<uint8_t> in;
            if (recv(fd, &request, sizeof request, MSG_WAITALL) == sizeof request) {
                in.resize(request.nInSize);
                if (!in.empty()) recv(fd, in.data(), in.size(), MSG_WAITALL);
                const LC_WIRE_RESPONSE response = {0, 0, 0xFFFFFFF0u, 0};
                send(fd, &response, sizeof response, MSG_NOSIGNAL);
            }
            close(fd);
        }
    }

    std::string m_path;
    int m_listener = -1;
    std::thread m_server;
};

TEST(ProducerConsumerRoad, ADriverThatClaimsAHugeAnswerIsRefusedAndTheConsumerClosesAndEnds) {
    SimulatedCards cards;
    LyingDriver driver(cards.folder / "lying.sock");
    // Under a memory limit an answer believed would fail its allocation; the sanitizers reserve
    // their shadow memory beyond any such limit, so they run without one.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const std::string limit;
#else
    const std::string limit = "ulimit -v 1048576;";
#endif
    ConsumerEnd end = RunConsumer(cards, "list", limit + " NIVRA_LC_DRIVER_SOCKET='" + driver.Path() + "'");
    EXPECT_EQ(end.nSignal, 0);
    EXPECT_EQ(end.nStatus, 0);
    EXPECT_EQ(end.lines["init"], "0");
    // The refused listing is a failure of the driver, not a list without cards.
    EXPECT_EQ(end.lines["update"], "-1010");
    EXPECT_EQ(end.lines["closelib"], "0");
}

TEST(ProducerConsumerRoad, AChildForkedFromABusyConsumerNeitherHangsNorDisturbsItsParent) {
    if (const char* pRefusal = ForkBesideThreadsRefusal()) GTEST_SKIP() << pRefusal;
    SimulatedCards cards;
    // Each child: exits at once, closes the library, or reads through a road of its own after the
    // parent's handles were refused to it.
    // A forked child has none of its parent's other threads, and the leak check cannot see what
    // their stacks held; it runs in every other test of these paths.
    for (const char* pMode : {"fork-exit", "fork-close", "fork-use"}) {
        ConsumerEnd end = RunConsumer(cards, pMode, "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\"");
        EXPECT_EQ(end.lines["event"], "0") << pMode;
        EXPECT_EQ(end.lines["children"], "0 0 0 0 0 0 0 0 0 0") << pMode;
        EXPECT_EQ(end.lines["parentfailures"], "0") << pMode;
        EXPECT_EQ(end.lines["closelib"], "0") << pMode;
        EXPECT_EQ(end.nStatus, 0) << pMode;
    }
}

// Its longest call of the kind, in milliseconds, from "calls failed longest".
long long LongestMs(const std::string& tally) {
    std::istringstream words(tally);
    long long nCalls = 0, nFailed = 0, nLongest = -1;
    words >> nCalls >> nFailed >> nLongest;
    return nLongest;
}

TEST(ProducerConsumerRoad, ADriverServiceThatStopsHoldsNoCallBeyondItsLimitAndTheNextSessionWorks) {
    SimulatedCards cards;
    {
        HoldingConsumer consumer(cards.folder, "poll");
        ASSERT_EQ(consumer.Next("open"), "0");
        ASSERT_EQ(consumer.Next("event"), "0");
        ASSERT_EQ(consumer.Next("polling"), "1");
        // The service stops, and its queue of new connections fills as if it had stood a while.
        cards.simulator.Stop();
        std::vector<int> queued = FillConnectionQueue(cards.simulator.SocketPath());
        std::this_thread::sleep_for(std::chrono::seconds(4));
        consumer.Release();
        // Each close frees the card's channels and its handle, each a control request of 5 s at most.
        const bool bEnded = consumer.EndsWithin(std::chrono::seconds(90));
        cards.simulator.Resume();
        for (int fd : queued) close(fd);
        ASSERT_TRUE(bEnded) << "the consumer ended, every call and close having returned";
        // A register read or write waits for its command's write, 300 ms, and the way back of the
        // driver's answer, 1 s.
        const std::string reads = consumer.Next("reads");
        const std::string writes = consumer.Next("writes");
        EXPECT_GE(LongestMs(reads), 1300) << reads;
        EXPECT_LT(LongestMs(reads), 1300 + 1000) << reads;
        EXPECT_LT(LongestMs(writes), 1300 + 1000) << writes;
        EXPECT_EQ(consumer.Next("ifclose").substr(0, 2), "0 ");
        EXPECT_EQ(consumer.Next("tlclose"), "0");
        EXPECT_EQ(consumer.Next("closelib").substr(0, 2), "0 ");
    }
    const ConsumerEnd next = RunConsumer(cards, "road '" + cards.folder.string() + "'");
    EXPECT_EQ(next.nStatus, 0);
    EXPECT_EQ(next.lines.at("ifopen"), "0");
    EXPECT_EQ(next.lines.at("read"), "0 1000");
    EXPECT_EQ(next.lines.at("closelib"), "0");
}

}  // namespace
