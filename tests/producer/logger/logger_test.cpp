/*
 * Runs the producer's logger in a temporary folder and checks what it writes to its files or sends
 * to a receiver. Starting reads the configuration and picks the destination; log calls then put
 * lines in a queue that a writer empties, so the tests stop the logger before reading a file, or
 * poll while it runs. Starts are counted, and only the stop that matches the last one ends
 * logging. Configuration files and environment variables must therefore be in place before the
 * start, except where a change during the run is the thing tested.
 */
#include "Logger/NivraLog.h"
#include "Logger/ProducerLogSetup.h"
#include "producer/producer_test_support.h"

#include "support/scoped_current_folder.h"
#include "support/scoped_environment_variable.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utime.h>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// Splits at each CR LF and leaves out whatever follows the last one, so "a\r\nb" gives only "a"
// and an unfinished line is not counted.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Runs each case in its own folder, with the log configuration under its own temporary folder;
// the process's working and temporary folders are given back after the case, before the case's
// own is removed.
class ProducerLoggerTest : public testing::Test {
protected:
    void TearDown() override {
        // Every start the case made is matched; a surplus stop does nothing.
        for (int stop = 0; stop < 4; ++stop) NIVRA_LOG_DestroyLogger();
    }
    // Replaces the whole file, so a second call leaves none of the earlier keys.
    void WriteConfig(const std::string& text) {
        std::filesystem::create_directories(folder.path() / "NivraSDKLog");
        std::ofstream(folder.path() / "NivraSDKLog" / "LogServer.ini", std::ios::trunc) << text;
    }
    void Start() { ASSERT_TRUE(SetUpProducerLogger()); }
    // Number 0 is the file being written; higher numbers are older files, as the rotation test
    // relies on.
    std::string LogFile(int number) {
        char name[32];
        snprintf(name, sizeof(name), "RUDIRIDCTI_LC_%02d.log", number);
        return FileBytes((folder.path() / "NivraSDKLog" / name).string());
    }

    // Members are destroyed in reverse order, so the folder has to stay declared first: the
    // variables and the current folder are given back while it still exists.
    TempFolder folder{"nivra-log"};
    ScopedEnvironmentVariable tmpdir{"TMPDIR", folder.path().string()};
    // The log folder is the user's state folder; here the case's folder, also its current one.
    ScopedEnvironmentVariable state{"XDG_STATE_HOME", folder.path().string()};
    ScopedCurrentFolder in_folder{folder.path()};
};

TEST_F(ProducerLoggerTest, LineLayoutLevelsAndThreshold) {
    Start();
    const int line = __LINE__ + 1;
    // The Windows path checks that only the file name after the last backslash reaches the line,
    // and "CInterfaceLayer::Init" that only the part after "::" does.
    NIVRA_LOG_WriteLog(NIVRA_LOG_ERROR, "C:\\src\\InterfaceLayer\\IFLightController.cpp", line, "CInterfaceLayer::Init",
                       "LC-0", "open failed, nRet[%#x]", 0x80000004u);
    // At the default threshold the levels 1 to 4 are written and 5 to 7 are not.
    for (int level = 1; level <= 7; ++level) NIVRA_LOG(level, "CTest::Levels", "", "level %d", level);
    NIVRA_LOG(NIVRA_LOG_INFO, "NoClass", "", "short name");
    NIVRA_LOG(NIVRA_LOG_INFO, "A::B::C", "", "%s", std::string(2000, 'm').c_str());
    // A null source file drops the line altogether, where an empty device name is accepted.
    NIVRA_LOG_WriteLog(NIVRA_LOG_INFO, nullptr, 1, "A::B", "", "dropped");
    NIVRA_LOG_SetLogLevel(0);
    NIVRA_LOG(NIVRA_LOG_FATAL, "CTest::Silent", "", "threshold 0 writes nothing");
    // The stop has to come before the file is read, as it lets the queued lines reach the file.
    NIVRA_LOG_DestroyLogger();

    const std::string text = LogFile(0);
    const std::vector<std::string> lines = Lines(text);
    // One error line, four levels, the short name and the cut line make 7. The call with a null
    // file, the levels 5 to 7 and the fatal line at threshold 0 leave nothing.
    ASSERT_EQ(lines.size(), 7u) << text;
    char process[64];
    snprintf(process, sizeof(process), "ProcessName:test_producer_logger(%d)", getpid());
    char lineField[16];
    snprintf(lineField, sizeof(lineField), "%04d", line);
    // The process field holds parentheses around its number, which are escaped here so that the
    // pattern takes them as plain characters and not as a group.
    const std::regex layout(std::string("Error   \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d:\\d{3}  DevID:LC-0  "
                                        "Source-Line:NivraLCProducer\\.dll\\(IFLightController\\.cpp-L") +
                            lineField + "\\)  " + std::regex_replace(process, std::regex("[()]"), "\\$&") +
                            "     Description:\\[Init\\]open failed, nRet\\[0x80000004\\]");
    EXPECT_TRUE(std::regex_match(lines[0], layout)) << lines[0];
    const char* levels[] = {"Fatal  ", "Error  ", "Warning", "Info   "};
    for (int level = 0; level < 4; ++level) {
        // The level names are padded to seven characters, so the fields after them line up; the
        // comparison includes the padding.
        EXPECT_EQ(lines[1 + level].substr(0, 7), levels[level]);
        EXPECT_NE(lines[1 + level].find("Description:[Levels]level " + std::to_string(level + 1)), std::string::npos);
    }
    // A name without "::" gives empty brackets, while "A::B::C" below gives its last part, C.
    EXPECT_NE(lines[5].find("Description:[]short name"), std::string::npos) << lines[5];
    EXPECT_EQ(lines[6].size(), 1021u);
    EXPECT_NE(lines[6].find("Description:[C]mmm"), std::string::npos);
    // The last line has 1021 characters, and its CR LF brings it to 1023. Measuring from its start
    // to the end of the text also shows that nothing follows it.
    EXPECT_EQ(text.size() - text.rfind(lines[6]), 1023u) << "the cut line is stored as 1023 bytes with its line end";
}

TEST_F(ProducerLoggerTest, StartsTwiceAppendsAndKeepsRunningUntilTheLastStop) {
    std::filesystem::create_directories(folder.path() / "NivraSDKLog");
    // A file left by an earlier run must be kept and added to, so this line has to come out first
    // below.
    std::ofstream(folder.path() / "NivraSDKLog" / "RUDIRIDCTI_LC_00.log") << "earlier\r\n";
    Start();
    // This second start only raises the count, so the first stop below leaves the logger running
    // and the second one ends it.
    EXPECT_EQ(NIVRA_LOG_InitLogger(), 0);
    // While the logger runs, the names are refused with -3 although they are well formed. After
    // the last stop, the bad arguments further down get -5 instead.
    EXPECT_EQ(NIVRA_LOG_SetLogLibraryName("Other.dll"), -3);
    EXPECT_EQ(NIVRA_LOG_SetLogLocalConfig("Other", "Other"), -3);
    NIVRA_LOG_DestroyLogger();
    NIVRA_LOG(NIVRA_LOG_INFO, "CTest::Still", "", "still running");
    NIVRA_LOG_DestroyLogger();
    NIVRA_LOG(NIVRA_LOG_INFO, "CTest::After", "", "after the stop");
    const std::vector<std::string> lines = Lines(LogFile(0));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "earlier");
    EXPECT_NE(lines[1].find("still running"), std::string::npos);
    // Each of these has one fault: a name of 128 characters, an empty string, a file that does not
    // exist and a key of 64 characters.
    EXPECT_EQ(NIVRA_LOG_SetLogLibraryName(std::string(128, 'n').c_str()), -5);
    EXPECT_EQ(NIVRA_LOG_SetLogLocalConfig("", "name"), -5);
    EXPECT_EQ(NIVRA_LOG_SetLogConfigFilePath("/no/such/LogServer.ini"), -5);
    EXPECT_EQ(NIVRA_LOG_RegisterLogLevelCallBack(LogLevelCallback, std::string(64, 'k').c_str(), 0), -5);
}

TEST_F(ProducerLoggerTest, OutOfRangeSettingsAreIgnored) {
    // If the level 8 were taken over, the debug line would be written too; a single info line
    // shows that the default threshold still holds.
    WriteConfig("[Level]\nLogLevel=8\n[File]\nFileSize=5\nFileNum=1\n");
    Start();
    NIVRA_LOG(NIVRA_LOG_INFO, "CTest::Kept", "", "info at the default threshold");
    NIVRA_LOG(NIVRA_LOG_DEBUG, "CTest::Kept", "", "debug is above it");
    NIVRA_LOG_DestroyLogger();
    const std::vector<std::string> lines = Lines(LogFile(0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("info at the default threshold"), std::string::npos);
}

TEST_F(ProducerLoggerTest, CameraParametersRenameTheLogFolder) {
    // The camera parameters are read from the current folder, which the fixture has set to the
    // case's own.
    std::ofstream(folder.path() / "CommonParameters.ini")
        << "[LogServer]\nServiceName=OtherServer\nLogDirName=CameraLogs\n";
    Start();
    NIVRA_LOG(NIVRA_LOG_INFO, "CTest::Folder", "", "in the renamed folder");
    NIVRA_LOG_DestroyLogger();
    EXPECT_NE(FileBytes((folder.path() / "CameraLogs" / "RUDIRIDCTI_LC_00.log").string()).find("in the renamed folder"),
              std::string::npos);
    // The new name replaces the default folder; the log is not written to both.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "NivraSDKLog" / "RUDIRIDCTI_LC_00.log"));
}

// The consumer's current folder may be shared or another user's: the log goes to the user's state
// folder, whatever folder the consumer runs in.
TEST_F(ProducerLoggerTest, LogGoesToTheUsersStateFolderNotTheCurrentOne) {
    const std::filesystem::path home = folder.path() / "home";
    // An absolute state folder is used with or without a trailing slash. An empty or relative
    // value does not count, and the log then goes under .local/state in the home folder.
    const struct {
        std::string state;
        std::filesystem::path expected;
    } cases[] = {
        {(folder.path() / "state").string(), folder.path() / "state" / "NivraSDKLog"},
        {(folder.path() / "state2/").string(), folder.path() / "state2" / "NivraSDKLog"},
        {"", home / ".local" / "state" / "NivraSDKLog"},
        {"relative/state", home / ".local" / "state" / "NivraSDKLog"},
    };
    ScopedEnvironmentVariable home_variable{"HOME", home.string()};
    const std::filesystem::path current = folder.path() / "current";
    std::filesystem::create_directories(current);
    // Nested inside the fixture's own change of folder and undone before it, so both are given
    // back in the right order.
    ScopedCurrentFolder in_current{current};
    for (const auto& each : cases) {
        // Hides the fixture's value for one round and restores it at the end of the loop body.
        ScopedEnvironmentVariable state_variable{"XDG_STATE_HOME", each.state};
        Start();
        NIVRA_LOG(NIVRA_LOG_INFO, "CTest::Folder", "", "in the state folder");
        // Without this stop the next round's start would only raise the count, and the logger
        // would keep the folder of the previous round.
        NIVRA_LOG_DestroyLogger();
        EXPECT_NE(FileBytes((each.expected / "RUDIRIDCTI_LC_00.log").string()).find("in the state folder"),
                  std::string::npos)
            << "XDG_STATE_HOME=" << each.state;
        // The last two cases expect the same folder, so it is removed to keep the line of one
        // round from satisfying the next.
        std::filesystem::remove_all(each.expected);
    }
    EXPECT_TRUE(std::filesystem::is_empty(current)) << "nothing is made in the consumer's current folder";
}

TEST_F(ProducerLoggerTest, CameraParametersMayNameAFolderOfTheirOwn) {
    // A full path is used as it stands: the log file lies directly in it, with neither the state
    // folder in front nor the default folder name below.
    const std::filesystem::path chosen = folder.path() / "chosen";
    std::ofstream(folder.path() / "CommonParameters.ini") << "[LogServer]\nLogDirName=" << chosen.string() << "\n";
    Start();
    NIVRA_LOG(NIVRA_LOG_INFO, "CTest::Folder", "", "in the chosen folder");
    NIVRA_LOG_DestroyLogger();
    EXPECT_NE(FileBytes((chosen / "RUDIRIDCTI_LC_00.log").string()).find("in the chosen folder"), std::string::npos);
}

TEST_F(ProducerLoggerTest, FullFilesRotateWithinTheCountLimit) {
    // The size counts in units of 1 MiB, matching the limit of 10 << 20 bytes below, and two files
    // are kept.
    WriteConfig("[Level]\nLogLevel=4\n[File]\nFileSize=10\nFileNum=2\n");
    Start();
    const std::string padding(960, 'p');
    // With its padding each line reaches the cut at 1023 bytes, so 26000 of them make about 26.6
    // million bytes. Two files of 10485760 bytes hold fewer, which forces a third file and the
    // removal of the oldest.
    const int total = 26000;
    for (int i = 0; i < total; ++i) {
        // The number stands before the padding, as the end of each line is cut off and the checks
        // below need the number.
        NIVRA_LOG(NIVRA_LOG_INFO, "CTest::Rotate", "", "#%06d %s", i, padding.c_str());
        // The queue holds 1024 lines; the writer gets the time to empty it.
        if (i % 128 == 127) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    NIVRA_LOG_DestroyLogger();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "NivraSDKLog" / "RUDIRIDCTI_LC_02.log"));
    const std::vector<std::string> older = Lines(LogFile(1));
    const std::vector<std::string> newest = Lines(LogFile(0));
    ASSERT_FALSE(older.empty());
    ASSERT_FALSE(newest.empty());
    const size_t limit = 10u << 20;
    const std::string olderText = LogFile(1);
    EXPECT_GE(olderText.size(), limit);
    // Taking away the last line and its two end bytes must bring the file below the limit, so the
    // file was closed by the first line that reached it and no later.
    EXPECT_LT(olderText.size() - older.back().size() - 2, limit)
        << "the line that crossed the limit stays in the full file";
    // Reads the six digits after the first '#', so "#000127 ppp" gives 127.
    auto number = [](const std::string& line) { return std::stoi(line.substr(line.find('#') + 1, 6)); };
    EXPECT_GT(number(older.front()), 0) << "the oldest file was deleted";
    EXPECT_EQ(number(newest.back()), total - 1);
    // Oldest to newest in order and each line once; a loaded machine may drop lines at a full
    // queue, as callers never wait.
    int previous = -1;
    // File 1 is older than file 0, so it is read first; the previous number carries over, which
    // also checks the order across the change of file.
    for (const std::vector<std::string>* file : {&older, &newest}) {
        for (const std::string& line : *file) {
            EXPECT_GT(number(line), previous);
            previous = number(line);
        }
    }
}

TEST_F(ProducerLoggerTest, ChangedLevelKeyTakesEffectWhileRunning) {
    // Both keys start at 4, and only the second is raised later. Debug lines then appear although
    // LogLevel is still 4, so the second key decides.
    WriteConfig("[Level]\nLogLevel=4\nCTI_LCLogLevel=4\n");
    Start();
    NIVRA_LOG(NIVRA_LOG_DEBUG, "CTest::Reload", "", "not yet");
    WriteConfig("[Level]\nLogLevel=4\nCTI_LCLogLevel=6\n");
    const std::string config = (folder.path() / "NivraSDKLog" / "LogServer.ini").string();
    // Two writes close together could leave the same modification time; moving it ten seconds
    // ahead makes the change visible at any time resolution.
    const utimbuf later{time(nullptr) + 10, time(nullptr) + 10};
    utime(config.c_str(), &later);
    bool written = false;
    // The new level arrives at some moment during the run, so the line is logged again each round:
    // those sent too early are dropped and not kept for later. The tries end after about five
    // seconds.
    for (int attempt = 0; attempt < 100 && !written; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        NIVRA_LOG(NIVRA_LOG_DEBUG, "CTest::Reload", "", "debug now");
        written = LogFile(0).find("debug now") != std::string::npos;
    }
    EXPECT_TRUE(written);
    // A line above the threshold when logged stays unwritten, even after the level has been
    // raised.
    EXPECT_EQ(LogFile(0).find("not yet"), std::string::npos);
}

// Log lines as another producer process sends them: from the logger's own port, which producers
// share, to the receiver.
void SendForeignLogLines(int nCount) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int nOn = 1;
    // Has to be set before the bind, as the logger binds this same port while other producers may
    // hold it.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &nOn, sizeof nOn);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(54321);
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
    sockaddr_in receiver = local;
    receiver.sin_port = htons(12345);
    // The line has the producers' layout and even the text "datagram 0", but carries the parent's
    // process number. If it were counted as this process's own, the total below would be wrong.
    const std::string line =
        "Warning 2026-01-01 00:00:00:000  DevID:  Source-Line:other.cpp(Other-L0001)  ProcessName:other(" +
        std::to_string(getppid()) + ")     Description:[Udp]datagram 0\r\n";
    for (int i = 0; i < nCount; ++i)
        sendto(fd, line.data(), line.size(), 0, reinterpret_cast<const sockaddr*>(&receiver), sizeof receiver);
    close(fd);
}

TEST_F(ProducerLoggerTest, RunningReceiverGetsOneDatagramPerLineAndNoFileIsMade) {
    const int lines = 40;
    // The script is told how many lines to expect and this process's number, by which its lines
    // can be told from those of others.
    FILE* receiver = popen(MarkedCommand(std::string("/usr/bin/python3 ") + RIDIDOD_SOURCE_DIR +
                                         "/tests/producer/scripts/udp_log_receiver.py " + std::to_string(lines) + " " +
                                         std::to_string(getpid()))
                               .c_str(),
                           "r");
    ASSERT_NE(receiver, nullptr);
    char buffer[4096];
    ASSERT_NE(fgets(buffer, sizeof(buffer), receiver), nullptr);
    // Waiting for this word makes sure the receiver is listening before the first datagram is sent
    // and before the logger starts.
    ASSERT_STREQ(buffer, "ready\n");
    // Another producer on the machine logs to the same receiver from the same port meanwhile.
    SendForeignLogLines(5);
    Start();
    for (int i = 0; i < lines; ++i) NIVRA_LOG(NIVRA_LOG_WARNING, "CTest::Udp", "", "datagram %d", i);
    // This line must not be sent; it would push the received count above the 40 expected.
    NIVRA_LOG(NIVRA_LOG_DEBUG, "CTest::Udp", "", "below the threshold");
    NIVRA_LOG_DestroyLogger();
    std::vector<std::string> received;
    while (fgets(buffer, sizeof(buffer), receiver) != nullptr && strcmp(buffer, "end\n") != 0)
        received.push_back(buffer);
    pclose(receiver);
    ASSERT_EQ(received.size(), static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        // The receiver prints the sender's port and the payload in hexadecimal, which keeps the
        // line ends inside a payload from splitting the output.
        std::istringstream fields(received[i]);
        int port = 0;
        std::string hex;
        fields >> port >> hex;
        EXPECT_EQ(port, 54321);
        std::string payload;
        // Two digits make one byte, so "57" becomes 'W'; a single digit left over at the end would
        // be ignored.
        for (size_t c = 0; c + 1 < hex.size(); c += 2)
            payload += static_cast<char>(std::stoi(hex.substr(c, 2), nullptr, 16));
        EXPECT_EQ(payload.substr(0, 7), "Warning");
        // The payload must end with its own number and CR LF, so no two lines share a datagram.
        // For 12 the last four characters are compared.
        EXPECT_EQ(payload.substr(payload.size() - std::to_string(i).size() - 2), std::to_string(i) + "\r\n") << payload;
        EXPECT_NE(payload.find("Description:[Udp]datagram " + std::to_string(i) + "\r\n"), std::string::npos);
    }
    // With a receiver running, the lines go there alone and the log file is not even created.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "NivraSDKLog" / "RUDIRIDCTI_LC_00.log"));
}

}  // namespace
