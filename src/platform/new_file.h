#pragma once

#include <cstddef>
#include <filesystem>

namespace hmi::platform {

// A file this process created itself (CREATE_NEW): opening fails when the name exists in any
// form, a symbolic link included, so an existing file is never written through or truncated.
// Write-only, not inherited by child processes; closed by the destructor.
class NewFile {
public:
    NewFile() = default;
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Closes any open file first. False with error() set when the file was not created.
    bool Create(const std::filesystem::path& path);
    bool IsOpen() const { return descriptor_ >= 0; }
    // Writes every byte (short writes are continued). False with error() set otherwise.
    bool Write(const void* data, std::size_t size);
    // Gives the file exactly these permission bits (rwx for owner, group, others), whatever the
    // umask made of them at creation.
    bool SetPermissions(unsigned permissions);
    // Forces the written bytes to the storage device.
    bool Sync();
    // False when the system reported a failure while closing (a late write error).
    bool Close();
    // errno of the last failure, 0 when none.
    int error() const { return error_; }

private:
    int descriptor_ = -1;
    int error_ = 0;
};

}  // namespace hmi::platform
