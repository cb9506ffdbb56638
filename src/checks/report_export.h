#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "history/report_file.h"

// One report button's export: the default name is formatted from the local time of the press,
// the user picks a new file, the builder makes the report whole and the writer creates it. A
// cancelled dialog changes nothing; otherwise `status` gets the success text, the writer's
// refusal or the builder's exception text.
struct ReportExport {
    hmi::ReportKind kind;
    const char* success_text;
    // Builds the report; gets the export time of the press as "YYYY-MM-DD HH:MM:SS".
    std::function<std::string(const std::string& export_time)> build;
};

using ReportFileChooser = std::function<std::filesystem::path(const std::string&, const std::string&)>;

void RunReportExport(const ReportFileChooser& choose, const ReportExport& job, std::string& status);

// "YYYY-MM-DD HH:MM:SS" of a broken-down local time.
std::string FormatReportTime(const std::tm& local_time);
