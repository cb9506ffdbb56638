/*
 * Works from the shell's flags alone; without auto_start an open port dialog holds nothing back.
 */
#include "shell/workbench/page_entry_hold.h"

#include "shell/workbench/workbench_shell.h"

bool PageEntryHeld(const WorkbenchShell& shell, bool shown) {
    const bool run_awaits_port =
        shell.mode.locked && shell.port_dialog_open && shell.options.auto_start && !shell.mode.running;
    return !shown || run_awaits_port;
}
