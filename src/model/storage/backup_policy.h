#pragma once

// Whether a save over an existing project keeps a history version first, and how many versions
// are kept (the workbench settings' defaults).
struct HmiBackupPolicy {
    bool enabled = true;
    int keep = 10;
};
