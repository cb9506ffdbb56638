/*
 * Takes a report from the button press to a written file. The local time is read once, before the
 * dialog opens, so the suggested file name and the time inside the report agree however long the
 * user takes to choose.
 */
#include "checks/report_export.h"

#include <cstdio>
#include <exception>

std::string FormatReportTime(const std::tm& local_time) {
    char text[32] = {};
    // tm counts years from 1900 and months from 0, so 125, 0 and 9 print as "2025-01-09".
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", static_cast<unsigned>(local_time.tm_year + 1900),
                  static_cast<unsigned>(local_time.tm_mon + 1), static_cast<unsigned>(local_time.tm_mday),
                  static_cast<unsigned>(local_time.tm_hour), static_cast<unsigned>(local_time.tm_min),
                  static_cast<unsigned>(local_time.tm_sec));
    return text;
}

void RunReportExport(const ReportFileChooser& choose, const ReportExport& job, std::string& status) {
    if (!choose) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::filesystem::path target =
        choose(hmi::ReportFilterName(job.kind), hmi::DefaultReportFileName(job.kind, local));
    if (target.empty()) return;
    try {
        // Built only once a target is chosen. An exception, including the one an empty build
        // function throws, ends up in the status text.
        const std::string report = job.build(FormatReportTime(local));
        std::string error;
        status = hmi::WriteNewReportFile(target, report, error) ? job.success_text : error;
    } catch (const std::exception& error) {
        status = error.what();
    }
}
