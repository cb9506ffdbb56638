#pragma once

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

// The customer runtime folder: the runtime bundle of the installation (both programs and two
// scripts) turns a saved project into a folder to hand to a customer. This program only finds the
// bundle, checks the inputs and runs the bundle's deployment script under a time limit.
namespace hmi::exchange {

inline constexpr const char* kDeploymentScriptName = "New-RididodRunDeployment.sh";
inline constexpr std::chrono::milliseconds kDeploymentTimeLimit{120000};

// True when dir holds the four regular files of a bundle (links followed): "RididodRun",
// "Rididod", the deployment script and "Verify-RididodRunBundle.sh". A file-system error other
// than "not found" is thrown.
bool IsCompleteRuntimeBundle(const std::filesystem::path& dir);

// The bundle beside the running program: its own folder, else "hmi-runtime-bundle/Release" under
// the folder above; empty when neither is complete.
std::filesystem::path FindRuntimeBundleDirectory(const std::filesystem::path& exe_dir);

// The job body: empty on success, else the user's message. Never throws. The shell that runs the
// script is found by name, as a user's shell would find it.
std::string RunRuntimeDeploymentScript(const std::filesystem::path& bundle, const std::filesystem::path& project,
                                       const std::filesystem::path& destination,
                                       std::chrono::milliseconds limit = kDeploymentTimeLimit,
                                       const std::string& shell = "sh");

// Starts the job in the background with copies of the three paths.
std::future<std::string> GenerateRuntimeDeployment(std::filesystem::path bundle, std::filesystem::path project,
                                                   std::filesystem::path destination);

}  // namespace hmi::exchange
