#pragma once

struct WorkbenchShell;

// Whether a frame leaves the page it shows unentered. A frame drawn unshown never enters it, and
// nor does one while a locked start's run waits for the port to be answered: its "进入" event then
// writes to the run the answer starts, not to a stopped one.
bool PageEntryHeld(const WorkbenchShell& shell, bool shown);
