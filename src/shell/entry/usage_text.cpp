/*
 * Formats the help section on the data folder and the two warning lines for arguments that could
 * not be used. The functions only return strings; the caller chooses the stream.
 */
#include "shell/entry/usage_text.h"

std::string DataFolderUsage(const std::filesystem::path& program_folder,
                            const std::filesystem::path& user_data_folder) {
    std::string text = "数据文件夹：程序文件夹 " + program_folder.string() +
                       "（它属于当前用户且其中的 config/ 可写时；安装的程序文件夹不属于任何用户），否则 ";
    // Without a user folder the general rule is shown in place of a path. With
    // /home/a/.local/share the text names the program's real subfolder below it.
    text += user_data_folder.empty()
                ? std::string("$XDG_DATA_HOME/Vozura/Rididod（未设置时 ~/.local/share/Vozura/Rididod）")
                : (user_data_folder / "Vozura" / "Rididod").string();
    text +=
        "；两者都不可写时仍为程序文件夹。其中：\n"
        "  config/             设置（hmi_settings.ini、hmi_runtime.ini）、外观（hmi_appearance.ini）和窗口布局\n"
        "  logs/               日志，文件名 Zovodiv_managed_<会话>_<序号>.log\n"
        "  diagnostics/        启动时创建，留给诊断文件（目前不写入）\n"
        "  unsaved-projects/   显示中断时留下的未保存工程副本\n"
        "  runtime-snapshots/  RididodRun 为生产运行复制的工程快照\n"
        "  runtime-history/    生产运行的报警、审计和趋势历史，按源工程分开\n";
    return text;
}

// The line carries its own newline, so callers write it with fputs and add none.
std::string MissingValueLine(const char* program, const std::string& argument) {
    return std::string(program) + ": 开关 " + argument + " 缺少它的值，已忽略\n";
}

std::string IgnoredArgumentLine(const char* program, const std::string& argument) {
    return std::string(program) + ": 不认识的参数，已忽略：" + argument + "\n";
}
