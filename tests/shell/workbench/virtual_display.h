#pragma once

#include <sys/types.h>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A rectangle of the screen: [left, right) x [top, bottom).
struct ScreenArea {
    int left, top, right, bottom;
};

// An Xvfb server of the test's own, its screen kept in a file that the test reads directly.
class VirtualDisplay {
public:
    VirtualDisplay(int width, int height);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }  // ":N"

    // The top-level window of the process, 0 while there is none.
    unsigned long WindowOf(pid_t pid) const;
    // Waits for the process's window and for its first frames, seen as drawn pixels near the
    // window's top left corner wherever the window lies, where the screen is black before.
    unsigned long AwaitDrawnWindow(pid_t pid) const;
    // Where the window's top left corner lies on the screen; false when the server does not know
    // the window.
    bool WindowOrigin(unsigned long window, int& x, int& y) const;
    std::string WindowTitle(unsigned long window) const;
    std::string WindowClass(unsigned long window) const;

    // What a window manager sends when the user closes the window: WM_DELETE_WINDOW.
    bool RequestClose(unsigned long window) const;
    // Starts a window manager (openbox) on the display, stopped with it: the window then has a
    // frame and goes through maximize, full screen and minimise as on a desktop.
    bool StartWindowManager();
    // Through the window manager: adds or removes states such as "maximized_vert,maximized_horz"
    // or "fullscreen", minimises the window, or raises and restores it.
    void ChangeWindowState(unsigned long window, bool add, const std::string& states) const;
    void Minimise(unsigned long window) const;
    // What another client of the display may do: destroys the window under its program.
    void Destroy(unsigned long window) const;
    void Activate(unsigned long window) const;
    // Where the window's client area is on the screen now.
    ScreenArea Geometry(unsigned long window) const;
    // What a user's drag of the window frame does: the window moves and takes a new size.
    void MoveAndResize(unsigned long window, int x, int y, int width, int height) const;
    // What a window manager records when the user minimises or restores the window: its
    // WM_STATE, Iconic or Normal (no manager runs here to do it).
    bool SetMinimised(unsigned long window, bool minimised) const;
    void Click(int x, int y) const;
    // Press, move in steps with frames between them, release: a drag as a hand makes it, with
    // `modifier` (such as "ctrl") held throughout when given.
    void Drag(int from_x, int from_y, int to_x, int to_y, const std::string& modifier = "") const;
    // The two halves of a drag, for looking at the screen while the button is held.
    void Press(int x, int y) const;
    void MoveHeld(int from_x, int from_y, int to_x, int to_y) const;
    void Release() const;
    // Moves the pointer without clicking, for example off a tooltip before a screenshot.
    void MovePointer(int x, int y) const;
    // Turns the mouse wheel over (x, y): positive notches scroll down, negative up.
    void Scroll(int x, int y, int notches) const;
    void Key(const std::string& key) const;

    // The screen as 0xRRGGBB pixels, row by row.
    std::vector<std::uint32_t> Screen(int& width, int& height) const;
    // The pixels of an area, row by row.
    std::vector<std::uint32_t> Region(const ScreenArea& area) const;
    // Clicks (x, y), or presses `key`, and waits until `watched` shows something else than
    // before: what the input opens, selects or closes has been drawn. False after 10 s without.
    bool ClickAndAwaitChange(int x, int y, const ScreenArea& watched) const;
    bool KeyAndAwaitChange(const std::string& key, const ScreenArea& watched) const;
    // Waits until `area` has shown the same for half a second: what was being drawn there has
    // been drawn. False after the step limit without.
    bool AwaitStill(const ScreenArea& area) const;

private:
    std::string Run(const std::string& command) const;

    pid_t server_ = -1;
    pid_t manager_ = -1;
    std::string name_;
    std::filesystem::path frame_folder_;
};
