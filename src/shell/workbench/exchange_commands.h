#pragma once

#include "shell/workbench/main_menu.h"

// The File menu's exchange commands, each started as the shell's one background job: the customer
// runtime folder, the migration package export and its import. Each asks for its paths first;
// nothing starts when a choice is cancelled or a condition fails (the notice says which).
void StartRuntimeFolderCommand(const MainMenuContext& context);
void StartPackageExportCommand(const MainMenuContext& context);
void StartPackageImportCommand(const MainMenuContext& context);
