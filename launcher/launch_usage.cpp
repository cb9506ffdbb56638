/*
 * Builds the launcher's help text as one string, with the data folder section made by
 * DataFolderUsage from the two folders passed in.
 */
#include "launcher/launch_usage.h"

#include "shell/entry/usage_text.h"

std::string RididodRunUsage(const std::filesystem::path& program_folder,
                            const std::filesystem::path& user_data_folder) {
    // The switches, the 10 second wait and the exit codes are written out by hand: a change to
    // ApplyLaunchArguments, runtime_wait_limit or the kLaunch constants must be repeated here.
    // Code 0 also covers a cancelled picker, because RunLauncher returns kLaunchStarted for it,
    // and code 4 covers both a failed start and a missing display.
    return "用法：RididodRun [开关…] [工程文件]\n"
           "启动生产运行：让 Rididod 离线检查工程，把工程复制为运行快照并检查副本，记住工程，\n"
           "再在快照上启动锁定的生产运行页（需要显示器）。被编辑的工程从不直接运行。\n"
           "\n"
           "开关（整词匹配，区分大小写；不认识的开关被忽略，并在标准错误上列出）：\n"
           "  工程文件 | --project 路径   要运行的工程（.hmi 或 .hmi.json）；不给出时用上次记住的工程\n"
           "  --configure                 打开工程选择框，即使已给出或记住了工程\n"
           "  --configure-port            运行页开始时打开串口设置\n"
           "  --serial-port 端口          交给运行页的本机串口，如 /dev/ttyUSB0\n"
           "  --auto-start                运行页打开后自动启动通信和视觉流程\n"
           "  --no-auto-start             不自动启动\n"
           "  --wait-for-runtime          已有运行页时最多等它 10 秒关闭，而不是立即拒绝\n"
           "  --verify-snapshot           只检查：不选择工程、不写设置、不启动运行页；原因写到标准错误\n"
           "  -h, --help                  显示本说明后退出，不做其他任何事\n"
           "\n"
           "没有显示器时，消息写到标准错误，工程选择框视为取消。\n"
           "\n"
           "退出码：\n"
           "  0   运行页已启动；或取消了工程选择；或 --verify-snapshot 的两次检查都通过\n"
           "  2   工程不存在、不是普通文件或不是 HMI 工程\n"
           "  3   程序文件夹中缺少 Rididod\n"
           "  4   无法启动运行页（包括没有显示器）\n"
           "  5   已有运行页在运行\n"
           "  6   工程未通过离线检查\n"
           "  7   无法创建运行快照\n"
           "  8   运行快照未通过离线检查\n"
           "\n" +
           DataFolderUsage(program_folder, user_data_folder) +
           "记住的工程和自动启动设置在 config/hmi_runtime.ini 的 [Runtime] 中。\n";
}
