#pragma once

// While a FailingFolderSync lives, fsync on a folder fails with EIO in this test program; files
// are still forced to disk as usual. A failing folder sync cannot be provoked on a real disk.
class FailingFolderSync {
public:
    FailingFolderSync();
    ~FailingFolderSync();
    FailingFolderSync(const FailingFolderSync&) = delete;
    FailingFolderSync& operator=(const FailingFolderSync&) = delete;
};
