/*
 * Checks the listing of serial ports against a made-up dev and sysfs tree, then against this
 * computer's own. A socat process supplies real character devices, and symbolic links give them
 * the names under test. The pair must be ready before its paths are resolved, and the tree must be
 * complete before the listing is asked for.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/serial_ports.h"
#include "support/test_programs.h"
#include "temp_folder.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using hmi::platform::ListSerialPorts;
using hmi::platform::SerialPortRoots;

// A socat pseudo-terminal pair: two real character devices behind the links a and b.
class PtyPair {
public:
    explicit PtyPair(const fs::path& folder) : a_(folder / "pty_a"), b_(folder / "pty_b") {
        const std::string left = "pty,raw,echo=0,link=" + a_.string();
        const std::string right = "pty,raw,echo=0,link=" + b_.string();
        const char* argv[] = {"socat", left.c_str(), right.c_str(), nullptr};
        const std::vector<std::string> environment_text = MarkedEnvironment();
        std::vector<char*> environment = SpawnArguments(environment_text);
        // The program is looked up on PATH. A failed spawn leaves pid_ at -1, which ready()
        // reports as false.
        if (posix_spawnp(&pid_, "socat", nullptr, nullptr, const_cast<char**>(argv), environment.data()) != 0)
            pid_ = -1;
        // The links appear some time after the spawn, so they are polled for up to 200 * 10 ms = 2
        // s, even when the spawn failed.
        for (int wait = 0; wait < 200 && !(fs::exists(a_) && fs::exists(b_)); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ~PtyPair() {
        // The guard matters: kill with -1 would signal every process this user may signal. Waiting
        // afterwards reaps the child.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool ready() const { return pid_ > 0 && fs::exists(a_) && fs::exists(b_); }
    // Follows the link to the terminal device itself; canonical throws when the link does not
    // exist, so check ready() first.
    fs::path a() const { return fs::canonical(a_); }
    fs::path b() const { return fs::canonical(b_); }

private:
    fs::path a_;
    fs::path b_;
    pid_t pid_ = -1;
};

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the text is in the file on
    // return.
    std::ofstream(file) << text;
}

// A sysfs tty entry: with a device link when it stands for hardware, and a UART type.
void AddTtyEntry(const fs::path& sys, const std::string& name, bool device, const char* type) {
    fs::create_directories(sys / name);
    // The link's target is just a folder that exists; a null type leaves the type file out.
    if (device) fs::create_directory_symlink(sys, sys / name / "device");
    if (type != nullptr) WriteText(sys / name / "type", type);
}

TEST(SerialPorts, ListsByIdLinksAndHardwareTtysOnce) {
    NamedTestFolder temp;
    // Declared after temp, so socat is stopped before temp is destroyed.
    PtyPair pair(temp.path());
    ASSERT_TRUE(pair.ready()) << "socat did not make its pseudo-terminals";
    const fs::path dev = temp.path() / "dev";
    const fs::path sys = temp.path() / "sys";
    fs::create_directories(dev / "serial" / "by-id");
    fs::create_directories(sys);

    // A USB adapter seen through its stable link and as its own tty.
    fs::create_symlink(pair.a(), dev / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0");
    // These names all lead to pair.b, so what tells them apart is the name and the sysfs entry,
    // not the device.
    fs::create_symlink(pair.b(), dev / "ttyS2");
    fs::create_symlink(pair.b(), dev / "ttyS10");
    fs::create_symlink(pair.b(), dev / "ttyS3");
    fs::create_symlink(pair.b(), dev / "tty1");
    fs::create_symlink(pair.b(), dev / "tty\xc3\xa9");
    WriteText(dev / "ttyS4", "not a device");
    AddTtyEntry(sys, "ttyS2", true, "4\n");
    AddTtyEntry(sys, "ttyS10", true, "4\n");
    AddTtyEntry(sys, "ttyS3", true, "0\n");    // no UART behind it
    AddTtyEntry(sys, "tty1", false, nullptr);  // a virtual console
    // A non-ASCII name with a device link and a real device behind it, but no type file; it is not
    // expected in the list.
    AddTtyEntry(sys, "tty\xc3\xa9", true, nullptr);
    AddTtyEntry(sys, "ttyS4", true, "4\n");      // its /dev node is no device
    AddTtyEntry(sys, "ttyUSB7", true, nullptr);  // no /dev node at all
    // A stable link whose target is gone must be passed over.
    fs::create_symlink(temp.path() / "missing", dev / "serial" / "by-id" / "usb-gone");

    const std::vector<std::string> ports = ListSerialPorts({dev, sys});
    // The by-id port is expected as its resolved device, the ttys by their names under dev. Both
    // ttys stay although they share one device.
    const std::vector<std::string> expected = {pair.a().string(), (dev / "ttyS10").string(), (dev / "ttyS2").string()};
    std::vector<std::string> sorted_expected = expected;
    // Plain string order, so ttyS10 comes before ttyS2.
    std::sort(sorted_expected.begin(), sorted_expected.end());
    EXPECT_EQ(ports, sorted_expected);

    // The same device through two links is one port.
    fs::create_symlink(pair.a(), dev / "serial" / "by-id" / "usb-FTDI_FT232R-if00-port0-copy");
    EXPECT_EQ(ListSerialPorts({dev, sys}).size(), 3u);
}

TEST(SerialPorts, MissingFoldersGiveAnEmptyList) {
    NamedTestFolder temp;
    EXPECT_TRUE(ListSerialPorts({temp.path() / "dev", temp.path() / "sys"}).empty());
}

// Uses the default roots; a computer without ports passes with no iteration.
TEST(SerialPorts, ThisComputersPortsAreDevicePaths) {
    for (const std::string& port : ListSerialPorts()) {
        EXPECT_TRUE(port.starts_with("/dev/")) << port;
        EXPECT_TRUE(fs::is_character_file(port)) << port;
    }
}

}  // namespace
