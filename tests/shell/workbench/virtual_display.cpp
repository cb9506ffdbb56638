/*
 * Runs a private Xvfb server and lets a test act on it as a user would and read back its pixels.
 * The constructor starts the server and learns its display name, which the shell commands and Xlib
 * connections then use to reach it. Input and window control go mostly through xdotool and wmctrl,
 * while pictures come straight from the framebuffer file the server keeps in a temporary folder.
 * The waiting methods poll those pictures up to a time limit, so a test can follow the program's
 * drawing instead of guessing delays. The destructor stops the processes before it removes the
 * folder.
 */
#include "shell/workbench/virtual_display.h"

#include "shell/workbench/workbench_sandbox.h"
#include "support/spawn_arguments.h"
#include "support/test_programs.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {

// The framebuffer file's header stores its numbers with the most significant byte first, whatever
// the host's order: 00 00 05 00 gives 1280. The caller must provide four readable bytes.
std::uint32_t BigEndian32(const unsigned char* bytes) {
    return (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) |
           std::uint32_t(bytes[3]);
}

// libX11 is loaded at run time: the windowing library already depends on it, and the test then
// needs nothing at link time beyond what the program links.
struct X11Library {
    // The handle is not closed here, so pointers obtained through Get stay valid after this object
    // is gone.
    void* handle = dlopen("libX11.so.6", RTLD_NOW);
    template <typename Function>
    Function Get(const char* name) const {
        // A missing library and a missing symbol both give null, so callers test their pointers
        // before the first call. The cast is unchecked: the type given must match the real
        // signature.
        return handle == nullptr ? nullptr : reinterpret_cast<Function>(dlsym(handle, name));
    }
};

}  // namespace

// Failure throws nothing: the name is set only after the server has reported its number, so an
// early return leaves it unset.
VirtualDisplay::VirtualDisplay(int width, int height) {
    // mkdtemp writes the generated name over the X characters, so this must be a writable array
    // and not a pointer to a literal.
    char pattern[] = "/tmp/rididod-xvfb-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    frame_folder_ = pattern;
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return;
    // Descriptors from pipe survive exec, so the server can be told the write end by its number.
    const std::string fd_text = std::to_string(pipe_ends[1]);
    // 1280 by 860 becomes 1280x860x24. Screen relies on Xvfb storing a pixel of this depth in four
    // bytes.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // No auto-repeat: a key held past the repeat delay by a loaded machine would type twice.
    std::vector<std::string> argv_text = {
        "/usr/bin/Xvfb", "-displayfd",           fd_text,     "-screen", "0",        screen,
        "-fbdir",        frame_folder_.string(), "-nolisten", "tcp",     "-noreset", "-r"};
    std::vector<char*> argv = SpawnArguments(argv_text);
    const std::vector<std::string> environment_text = MarkedEnvironment();
    std::vector<char*> environment = SpawnArguments(environment_text);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int result = posix_spawn(&server_, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end. Otherwise a server that dies without reporting would
    // leave the read loop waiting forever instead of meeting end of file.
    close(pipe_ends[1]);
    if (result != 0) {
        // After a failed spawn the pid is not meaningful, and -1 makes the destructor skip it.
        server_ = -1;
        close(pipe_ends[0]);
        return;
    }
    // Xvfb writes its display number and a newline once it accepts connections, so this read also
    // waits for readiness. The bytes 9, 9, newline give the name :99.
    std::string number;
    char byte = 0;
    while (read(pipe_ends[0], &byte, 1) == 1 && byte != '\n') number += byte;
    close(pipe_ends[0]);
    if (!number.empty()) name_ = ":" + number;
}

// The window manager is a client of the server and is stopped first. Waiting for each process
// reaps it, and the server has then let go of its framebuffer file before the folder is deleted.
// The checks for a positive pid matter because kill treats 0 and negative values as groups of
// processes.
VirtualDisplay::~VirtualDisplay() {
    if (manager_ > 0) {
        kill(manager_, SIGTERM);
        waitpid(manager_, nullptr, 0);
    }
    if (server_ > 0) {
        kill(server_, SIGTERM);
        int status = 0;
        waitpid(server_, &status, 0);
    }
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code error;
    fs::remove_all(frame_folder_, error);
}

// Blocks until the command ends. Error output and exit status are dropped, so a failure usually
// shows as empty text. Pass one simple command: the DISPLAY prefix and the redirection would not
// cover a whole list. Only trailing line ends are removed, and WindowOf depends on the inner ones.
std::string VirtualDisplay::Run(const std::string& command) const {
    const std::string full = "DISPLAY=" + name_ + " " + command + " 2>/dev/null";
    FILE* pipe = popen(MarkedCommand(full).c_str(), "r");
    if (pipe == nullptr) return {};
    std::string text;
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), static_cast<int>(buffer.size()), pipe) != nullptr) text += buffer.data();
    pclose(pipe);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

unsigned long VirtualDisplay::WindowOf(pid_t pid) const {
    const std::string found = Run("xdotool search --onlyvisible --pid " + std::to_string(pid));
    if (found.empty()) return 0;
    // xdotool prints one id per line and the first is taken: 4194307 and 4194310 on two lines give
    // 4194307.
    return std::stoul(found.substr(0, found.find('\n')));
}

std::string VirtualDisplay::WindowTitle(unsigned long window) const {
    return Run("xdotool getwindowname " + std::to_string(window));
}

// Gives xprop's whole line, property name included, so callers should search in it rather than
// compare it with a bare class name.
std::string VirtualDisplay::WindowClass(unsigned long window) const {
    return Run("xprop -id " + std::to_string(window) + " WM_CLASS");
}

bool VirtualDisplay::StartWindowManager() {
    std::vector<std::string> argv_text = {"/usr/bin/openbox"};
    std::vector<char*> argv = SpawnArguments(argv_text);
    // HOME points at the temporary folder, so openbox does not pick up settings from the home of
    // the account running the tests.
    const std::vector<std::string> environment_text =
        MarkedEnvironment({"DISPLAY=" + name_, "HOME=" + frame_folder_.string()});
    std::vector<char*> environment = SpawnArguments(environment_text);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int result = posix_spawn(&manager_, argv[0], &actions, nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (result != 0) {
        manager_ = -1;
        return false;
    }
    // It manages the screen once it has named itself on the root window.
    return WaitUntil([&] { return Run("wmctrl -m").find("Openbox") != std::string::npos; }, kProgramStepLimit);
}

// The states are wmctrl's comma-separated names: maximized_vert,maximized_horz with add true
// becomes -b add,maximized_vert,maximized_horz. wmctrl only asks the window manager, so one must
// be running.
void VirtualDisplay::ChangeWindowState(unsigned long window, bool add, const std::string& states) const {
    Run("wmctrl -i -r " + std::to_string(window) + " -b " + (add ? "add," : "remove,") + states);
}

void VirtualDisplay::Minimise(unsigned long window) const { Run("xdotool windowminimize " + std::to_string(window)); }

// Destroys the window without asking the program, unlike RequestClose, which lets it handle the
// closing itself.
void VirtualDisplay::Destroy(unsigned long window) const { Run("xdotool windowclose " + std::to_string(window)); }

void VirtualDisplay::Activate(unsigned long window) const { Run("wmctrl -i -a " + std::to_string(window)); }

ScreenArea VirtualDisplay::Geometry(unsigned long window) const {
    // xwininfo's absolute position: xdotool adds the frame's offset a second time.
    const std::string text = Run("xwininfo -id " + std::to_string(window));
    // Finds the first "name:" and reads the number after it, with 0 for a missing label. The match
    // is case-sensitive, so "Width:" does not stop at "Border width:".
    const auto value = [&](const std::string& name) {
        const std::size_t at = text.find(name + ":");
        return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + name.size() + 1);
    };
    const int x = value("Absolute upper-left X");
    const int y = value("Absolute upper-left Y");
    // Right and bottom are exclusive: a 1200 by 800 window at 40, 60 gives 40, 60, 1240, 860.
    return ScreenArea{x, y, x + value("Width"), y + value("Height")};
}

void VirtualDisplay::MoveAndResize(unsigned long window, int x, int y, int width, int height) const {
    const std::string id = std::to_string(window);
    Run("xdotool windowmove " + id + " " + std::to_string(x) + " " + std::to_string(y) + " windowsize " + id + " " +
        std::to_string(width) + " " + std::to_string(height));
}

// The pause between moving and clicking gives the program frames in which the pointer already
// rests on the target.
void VirtualDisplay::Click(int x, int y) const {
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 click 1");
}

namespace {

// xdotool steps from one place to another, each seen by a frame.
std::string SteppedMoves(int from_x, int from_y, int to_x, int to_y) {
    // The start is left out and the last step lands exactly on the target. Multiplying before
    // dividing keeps the rounding below one pixel: from 100 to 150 the stops are 106, 112, 118,
    // 125, 131, 137, 143, 150.
    constexpr int kSteps = 8;
    std::string moves;
    for (int step = 1; step <= kSteps; ++step) {
        const int x = from_x + (to_x - from_x) * step / kSteps;
        const int y = from_y + (to_y - from_y) * step / kSteps;
        moves += " mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.1";
    }
    return moves;
}

}  // namespace

// The modifier goes down before the button and up after it, so the program sees it held for the
// whole gesture.
void VirtualDisplay::Drag(int from_x, int from_y, int to_x, int to_y, const std::string& modifier) const {
    std::string command = "xdotool mousemove " + std::to_string(from_x) + " " + std::to_string(from_y) + " sleep 0.3";
    if (!modifier.empty()) command += " keydown " + modifier + " sleep 0.1";
    command += " mousedown 1 sleep 0.3" + SteppedMoves(from_x, from_y, to_x, to_y) + " sleep 0.3 mouseup 1 sleep 0.3";
    if (!modifier.empty()) command += " keyup " + modifier;
    Run(command);
}

// The button stays down in the server after xdotool exits. MoveHeld can then move in separate
// commands, and Release must end the gesture.
void VirtualDisplay::Press(int x, int y) const {
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.3 mousedown 1 sleep 0.3");
}

void VirtualDisplay::MoveHeld(int from_x, int from_y, int to_x, int to_y) const {
    Run("xdotool" + SteppedMoves(from_x, from_y, to_x, to_y) + " sleep 0.3");
}

void VirtualDisplay::Release() const { Run("xdotool mouseup 1 sleep 0.3"); }

void VirtualDisplay::MovePointer(int x, int y) const {
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
}

void VirtualDisplay::Scroll(int x, int y, int notches) const {
    // Button 4 turns the wheel up, 5 down; one notch per frame so the GUI library sees each.
    std::string command = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y);
    // Positive counts scroll down and negative ones up: -2 gives two clicks of button 4. Zero only
    // moves the pointer.
    for (int i = 0; i < (notches < 0 ? -notches : notches); ++i)
        command += notches < 0 ? " click 4 sleep 0.05" : " click 5 sleep 0.05";
    Run(command);
}

void VirtualDisplay::Key(const std::string& key) const {
    // Held for a while as a hand would: the GUI library sees a key only when a frame samples it down.
    Run("xdotool keydown " + key + " sleep 0.15 keyup " + key);
}

// Sends the message a window manager sends when its close button is pressed, so it works without
// one. True means that the message was sent, not that the window has closed.
bool VirtualDisplay::RequestClose(unsigned long window) const {
    const X11Library x11;
    const auto open_display = x11.Get<Display* (*)(const char*)>("XOpenDisplay");
    const auto intern_atom = x11.Get<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
    const auto send_event = x11.Get<Status (*)(Display*, Window, Bool, long, XEvent*)>("XSendEvent");
    const auto flush = x11.Get<int (*)(Display*)>("XFlush");
    const auto close_display = x11.Get<int (*)(Display*)>("XCloseDisplay");
    if (!open_display || !intern_atom || !send_event || !flush || !close_display) return false;
    Display* display = open_display(name_.c_str());
    if (display == nullptr) return false;
    XEvent event;
    std::memset(&event, 0, sizeof(event));
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = intern_atom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(intern_atom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With no event mask the server delivers the event to the client that created the window,
    // whatever events that client selected.
    const Status sent = send_event(display, window, False, NoEventMask, &event);
    flush(display);
    close_display(display);
    return sent != 0;
}

// Writes the state property that a window manager would maintain, without hiding or mapping the
// window. True means the request went out, not that the program has reacted.
bool VirtualDisplay::SetMinimised(unsigned long window, bool minimised) const {
    const X11Library x11;
    const auto open_display = x11.Get<Display* (*)(const char*)>("XOpenDisplay");
    const auto intern_atom = x11.Get<Atom (*)(Display*, const char*, Bool)>("XInternAtom");
    const auto change_property =
        x11.Get<int (*)(Display*, Window, Atom, Atom, int, int, const unsigned char*, int)>("XChangeProperty");
    const auto flush = x11.Get<int (*)(Display*)>("XFlush");
    const auto close_display = x11.Get<int (*)(Display*)>("XCloseDisplay");
    if (!open_display || !intern_atom || !change_property || !flush || !close_display) return false;
    Display* display = open_display(name_.c_str());
    if (display == nullptr) return false;
    const Atom wm_state = intern_atom(display, "WM_STATE", False);
    // Format 32 property data are longs on the client side: the state, then the icon window.
    const long state[2] = {minimised ? IconicState : NormalState, None};
    // The atom appears twice because WM_STATE is both the property's name and its type.
    change_property(display, window, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(state), 2);
    flush(display);
    close_display(display);
    return true;
}

// Reads the XWD image that Xvfb keeps up to date as it draws: a header, a colour table, then the
// rows. Each call gives the current picture, which may be caught in the middle of a redraw.
std::vector<std::uint32_t> VirtualDisplay::Screen(int& width, int& height) const {
    std::ifstream stream(frame_folder_ / "Xvfb_screen0", std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    width = height = 0;
    // A missing or unfinished file ends here with both sizes zero, as the fixed part of the header
    // alone takes 100 bytes.
    if (bytes.size() < 100) return {};
    const std::uint32_t header_size = BigEndian32(&bytes[0]);
    width = static_cast<int>(BigEndian32(&bytes[16]));
    height = static_cast<int>(BigEndian32(&bytes[20]));
    const std::uint32_t bytes_per_line = BigEndian32(&bytes[48]);
    const std::uint32_t colours = BigEndian32(&bytes[76]);
    // The stored header size includes the window name after the fixed fields, and a colour entry
    // takes 12 bytes. With a header of 160 and 256 colours the pixels start at 160 + 3072 = 3232.
    const std::size_t start = header_size + colours * 12u;
    std::vector<std::uint32_t> pixels;
    if (bytes.size() < start + std::size_t(bytes_per_line) * std::size_t(height)) return {};
    pixels.reserve(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stored line length, which may include padding. Bytes lie blue,
        // green, red, unused, so 10 20 30 in hex becomes 0x302010.
        const unsigned char* row = &bytes[start + std::size_t(y) * bytes_per_line];
        for (int x = 0; x < width; ++x)
            pixels.push_back((std::uint32_t(row[4 * x + 2]) << 16) | (std::uint32_t(row[4 * x + 1]) << 8) | row[4 * x]);
    }
    return pixels;
}

// Clips the area to the screen, with right and bottom exclusive, and returns the rows one after
// another. An area from -5, 0 to 10, 2 gives 20 pixels.
std::vector<std::uint32_t> VirtualDisplay::Region(const ScreenArea& area) const {
    int width = 0, height = 0;
    const std::vector<std::uint32_t> screen = Screen(width, height);
    std::vector<std::uint32_t> part;
    for (int y = std::max(area.top, 0); y < area.bottom && y < height; ++y)
        for (int x = std::max(area.left, 0); x < area.right && x < width; ++x)
            part.push_back(screen[std::size_t(y) * std::size_t(width) + std::size_t(x)]);
    return part;
}

bool VirtualDisplay::ClickAndAwaitChange(int x, int y, const ScreenArea& watched) const {
    // Captured before the click, since a quick reaction would otherwise be part of the reference.
    // One differing pixel is enough, so a hover effect inside the watched area counts too.
    const std::vector<std::uint32_t> before = Region(watched);
    Click(x, y);
    return WaitUntil([&] { return Region(watched) != before; }, kProgramStepLimit);
}

// Needs half a second without a change, and each change restarts that span: one seen at 200 ms
// puts success at 700 ms or later. Something that keeps blinking faster than that in the area
// makes it fail at the limit.
bool VirtualDisplay::AwaitStill(const ScreenArea& area) const {
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint32_t> last = Region(area);
    Clock::time_point changed = Clock::now();
    return WaitUntil(
        [&] {
            // Read at a pace that leaves the cores to the program being watched.
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            std::vector<std::uint32_t> now = Region(area);
            if (now != last) {
                last = std::move(now);
                changed = Clock::now();
            }
            return Clock::now() - changed >= std::chrono::milliseconds(500);
        },
        kProgramStepLimit);
}

bool VirtualDisplay::KeyAndAwaitChange(const std::string& key, const ScreenArea& watched) const {
    const std::vector<std::uint32_t> before = Region(watched);
    Key(key);
    return WaitUntil([&] { return Region(watched) != before; }, kProgramStepLimit);
}

// Translates the window's own corner to root coordinates, so a frame around it is already
// accounted for. Use x and y only when the result is true.
bool VirtualDisplay::WindowOrigin(unsigned long window, int& x, int& y) const {
    const X11Library x11;
    const auto open_display = x11.Get<Display* (*)(const char*)>("XOpenDisplay");
    const auto default_root = x11.Get<Window (*)(Display*)>("XDefaultRootWindow");
    const auto translate =
        x11.Get<Bool (*)(Display*, Window, Window, int, int, int*, int*, Window*)>("XTranslateCoordinates");
    const auto set_error_handler = x11.Get<XErrorHandler (*)(XErrorHandler)>("XSetErrorHandler");
    const auto close_display = x11.Get<int (*)(Display*)>("XCloseDisplay");
    if (!open_display || !default_root || !translate || !set_error_handler || !close_display) return false;
    Display* display = open_display(name_.c_str());
    if (display == nullptr) return false;
    // A window gone meanwhile is a BadWindow error, which must not end this process.
    const XErrorHandler previous = set_error_handler([](Display*, XErrorEvent*) { return 0; });
    Window child = 0;
    const bool known = translate(display, window, default_root(display), 0, 0, &x, &y, &child) != 0;
    close_display(display);
    set_error_handler(previous);
    return known;
}

// Waits first for a visible window of the process, then for something drawn in it. The id comes
// from the first wait, and 0 means that no window appeared in time.
unsigned long VirtualDisplay::AwaitDrawnWindow(pid_t pid) const {
    unsigned long window = 0;
    WaitUntil([&] { return (window = WindowOf(pid)) != 0; }, kProgramStepLimit);
    WaitUntil(
        [&] {
            // Asked each time: the program may move its window to the saved place after mapping it.
            int x = 0;
            int y = 0;
            if (window == 0 || !WindowOrigin(window, x, y)) return false;
            int width = 0;
            int height = 0;
            const std::vector<std::uint32_t> screen = Screen(width, height);
            // The column needs its own check, because an x past the right edge would still index a
            // pixel, one in the next row.
            if (x + 4 < 0 || x + 4 >= width || y + 4 < 0) return false;
            // Probes 4 pixels inside the corner, where anything but black counts as drawn. For an
            // origin of 40, 30 on a screen 1280 wide the index is 34 * 1280 + 44 = 43564. The size
            // check below also covers an empty capture and a row under the screen.
            const std::size_t corner = std::size_t(y + 4) * std::size_t(width) + std::size_t(x + 4);
            return corner < screen.size() && screen[corner] != 0;
        },
        kProgramStepLimit);
    return window;
}
