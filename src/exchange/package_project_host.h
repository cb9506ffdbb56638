#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct HmiPrecheckIssue;

namespace hmi::exchange {

struct PackageExportInput;

// The export's own copy of the project: a whole offline project made from the job's copies.
class PackageProject {
public:
    virtual ~PackageProject() = default;
    virtual std::vector<HmiPrecheckIssue> Precheck() const = 0;
    // The project file written whole, without a backup; false with the save's message.
    virtual bool Save(const std::filesystem::path& file, std::string& message) = 0;
};

// What the package jobs ask of the program. They run on a thread of their own, so whatever it
// makes is made there and reaches no live state.
class PackageProjectHost {
public:
    virtual ~PackageProjectHost() = default;
    virtual std::unique_ptr<PackageProject> MakeExportProject(const PackageExportInput& input) const = 0;
    // The import's load test: the unpacked project file opened offline, with the picture
    // references it holds as stored; false with the open's message.
    virtual bool OpensOffline(const std::filesystem::path& file, std::string& message,
                              std::vector<std::string>& pictures) const = 0;
};

}  // namespace hmi::exchange
