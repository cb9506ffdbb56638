/*
 * Builds the --help text as one string: a fixed block with the switches, the modes and the exit
 * codes, followed by the data folder section from DataFolderUsage, which depends on the two
 * folders passed in.
 */
#include "shell/entry/startup_usage.h"

#include "shell/entry/usage_text.h"

// The switches and exit codes are written out as plain text and not derived from ParseCommandLine
// or the exit code constants, so a change to either has to be repeated here by hand. The columns
// are aligned with spaces inside the literals.
std::string RididodUsage(const std::filesystem::path& program_folder, const std::filesystem::path& user_data_folder) {
    return "用法：Rididod [开关…]\n"
           "Varodir HMI 工作台：编辑组态工程，也作为运行页和生产运行页运行。\n"
           "\n"
           "开关（整词匹配，区分大小写；不认识的参数被忽略，并在标准错误上列出）：\n"
           "  --project 路径         打开这个工程文件（.hmi 或 .hmi.json）\n"
           "  --new                  以空白工程开始，不打开 --project 和上次的工程\n"
           "  --runtime              以运行页模式开始\n"
           "  --locked-runtime       以锁定的生产运行页开始（RididodRun 用它启动运行页）\n"
           "  --auto-start           运行页打开工程后自动启动通信和视觉流程\n"
           "  --project-name 名称    生产运行页显示的工程名称\n"
           "  --serial-port 端口     生产运行页的 Modbus RTU 设备使用的本机串口，如 /dev/ttyUSB0\n"
           "  --configure-port       生产运行页开始时打开串口设置\n"
           "  --theme-dark           本次使用深色外观\n"
           "  --theme-night          本次使用夜间外观\n"
           "  --validate-project     不开窗口，检查 --project 指定的工程，每条错误写到标准错误\n"
           "  -h, --help             显示本说明后退出，不做其他任何事\n"
           "\n"
           "每种模式（编辑器、运行页）只运行一个实例：再次启动时把 --project 的工程交给已在运行的窗口后退出。\n"
           "\n"
           "退出码：\n"
           "  0   正常结束；检查通过；或已交给已在运行的实例\n"
           "  1   无法打开窗口或图形设备（例如没有显示器）\n"
           "  64  给出了开发者开关\n"
           "  65  --validate-project 没有给出 --project\n"
           "  66  --validate-project：工程无法打开（原因写到标准错误）\n"
           "  67  --validate-project：运行前检查发现错误\n"
           "\n" +
           DataFolderUsage(program_folder, user_data_folder);
}
