/*
 * Finds a complete runtime bundle and has its script build a customer folder from a saved project.
 * The search accepts a folder only when all the needed files are there; the job then checks its
 * inputs, runs the script through a shell under a time limit and turns the outcome into a message.
 * The background variant runs that same job on its own thread with the default shell and limit.
 */
#include "exchange/runtime_deployment.h"

#include <array>

#include "platform/timed_program_run.h"

namespace fs = std::filesystem;

namespace hmi::exchange {

bool IsCompleteRuntimeBundle(const fs::path& dir) {
    const std::array<const char*, 4> files = {"RididodRun", "Rididod", kDeploymentScriptName,
                                              "Verify-RididodRunBundle.sh"};
    for (const char* name : files) {
        std::error_code error;
        const fs::file_status status = fs::status(dir / name, error);
        // An absent file only means an incomplete bundle, whereas something like a denied folder
        // leaves the answer unknown and is thrown.
        if (error && status.type() != fs::file_type::not_found) throw fs::filesystem_error("status", dir / name, error);
        if (!fs::is_regular_file(status)) return false;
    }
    return true;
}

fs::path FindRuntimeBundleDirectory(const fs::path& exe_dir) {
    if (IsCompleteRuntimeBundle(exe_dir)) return exe_dir;
    // For "/opt/app/bin" this gives "/opt/app/hmi-runtime-bundle/Release".
    const fs::path beside = exe_dir.parent_path() / "hmi-runtime-bundle" / "Release";
    if (IsCompleteRuntimeBundle(beside)) return beside;
    return {};
}

std::string RunRuntimeDeploymentScript(const fs::path& bundle, const fs::path& project, const fs::path& destination,
                                       std::chrono::milliseconds limit, const std::string& shell) {
    try {
        if (!fs::is_regular_file(project)) return "请先保存有效的组态工程。";
        if (bundle.empty() || !fs::is_regular_file(bundle / kDeploymentScriptName))
            return "未找到完整 HMI 运行包，无法生成客户运行目录。";
        // The link itself is examined, so even a dangling link at the destination counts as taken.
        if (fs::exists(fs::symlink_status(destination))) return "目标运行目录已存在。为防止覆盖，请选择其他输出位置。";
        // Each path is an argument of its own, so spaces in it do not split it.
        const std::vector<std::string> arguments = {(bundle / kDeploymentScriptName).string(),
                                                    "-ProjectPath",
                                                    project.string(),
                                                    "-DestinationDirectory",
                                                    destination.string(),
                                                    "-RuntimeBundleDirectory",
                                                    bundle.string()};
        using Outcome = hmi::platform::TimedRunResult::Outcome;
        const hmi::platform::TimedRunResult run =
            hmi::platform::RunSearchedProgramWithTimeLimit(shell, arguments, bundle, limit);
        switch (run.outcome) {
        case Outcome::kNotStarted: return "无法启动本机运行项目生成器。";
        case Outcome::kTimedOut: return "生成运行目录超过 120 秒，已停止；原工程未修改。";
        case Outcome::kExited:
            if (run.exit_code == 0) return {};
            // A non-zero exit code leaves the switch for the general failure message below.
            break;
        default: break;
        }
        return "生成客户运行目录失败。请检查工程预检、输出目录权限和运行包完整性。";
    } catch (const std::exception&) {
        return "生成客户运行目录失败，原工程未修改。";
    }
}

std::future<std::string> GenerateRuntimeDeployment(fs::path bundle, fs::path project, fs::path destination) {
    // The destructor of a future from std::async waits for the job, so a caller that drops the
    // result blocks until the script ends.
    return std::async(std::launch::async,
                      [bundle = std::move(bundle), project = std::move(project), destination = std::move(destination)] {
                          return RunRuntimeDeploymentScript(bundle, project, destination);
                      });
}

}  // namespace hmi::exchange
