#include "shell/workbench/page_entry_hold.h"

#include <gtest/gtest.h>

#include "shell/workbench/workbench_shell.h"

namespace {

// Every frame the workbench draws decides whether the page it shows is entered. Held: a frame drawn
// unshown (whatever the run), and a locked start with an auto start whose port dialog is still
// unanswered. Entered: once that run runs, once the dialog is closed without a run ("仅打开画面",
// a start check that refused), a dialog opened without an auto start, and an unlocked workbench.
TEST(PageEntryHold, OnlyAnUnshownFrameOrARunStillAwaitingItsPortHoldsThePage) {
    struct Case {
        const char* name;
        bool shown, locked, dialog_open, auto_start, running;
        bool held;
    };
    const Case cases[] = {
        {"unshown, nothing else", false, false, false, false, false, true},
        {"unshown, running", false, true, false, true, true, true},
        {"shown, unlocked", true, false, false, false, false, false},
        {"shown, unlocked, auto start", true, false, true, true, false, false},
        {"shown, locked, awaiting the port", true, true, true, true, false, true},
        {"shown, locked, the answer's run running", true, true, true, true, true, false},
        {"shown, locked, dialog closed without a run", true, true, false, true, false, false},
        {"shown, locked, dialog open without auto start", true, true, true, false, false, false},
        {"shown, locked, running, no dialog", true, true, false, true, true, false},
    };
    for (const Case& c : cases) {
        WorkbenchShell shell;
        shell.mode.locked = c.locked;
        shell.port_dialog_open = c.dialog_open;
        shell.options.auto_start = c.auto_start;
        shell.mode.running = c.running;
        EXPECT_EQ(PageEntryHeld(shell, c.shown), c.held) << c.name;
    }
}

}  // namespace
