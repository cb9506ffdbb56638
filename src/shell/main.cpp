#include "model/logging/hmi_logger.h"
#include "model/settings/data_root.h"
#include "platform/program_folder.h"
#include "shell/developer_switch_guard.h"
#include "shell/entry/exit_codes.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace {

constexpr const char* kVersion = "0.4.73";

// Start-up cannot continue and there is no window yet: the reason goes to the standard error.
int StopStartup(const std::string& reason)
{
    std::fprintf(stderr, "Rididod: %s\n", reason.c_str());
    return kExitNoGraphicsDevice;
}

bool CreateFolder(const std::filesystem::path& folder, std::string& reason)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        reason = "无法创建文件夹 " + folder.string() + "：" + error.message();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (HasDeveloperSwitch(std::span<const char* const>(argv, static_cast<std::size_t>(argc)))) {
        return kExitDeveloperSwitch;
    }

    const std::filesystem::path exe_folder = hmi::platform::ProgramFolder();
    if (exe_folder.empty()) {
        return StopStartup("无法确定程序所在文件夹");
    }
    const std::filesystem::path data_root = ResolveDataRoot(exe_folder);
    std::string reason;
    if (!CreateFolder(data_root / "config", reason) ||
        !CreateFolder(data_root / "diagnostics", reason)) {
        return StopStartup(reason);
    }

    HmiLogger& logger = HmiLogger::Instance();
    try {
        logger.Start(data_root);
    } catch (const std::exception& error) {
        return StopStartup(std::string("日志无法启动：") + error.what());
    }
    std::error_code same_error;
    const bool portable = std::filesystem::equivalent(data_root, exe_folder, same_error);
    logger.Write(HmiLogLevel::Info, "HMI",
                 std::string("standalone version=") + kVersion +
                     (portable ? " state=portable" : " state=user-local"));

    // The workbench window is not built yet, so start-up ends here as without a graphics device.
    logger.Flush();
    return kExitNoGraphicsDevice;
}
