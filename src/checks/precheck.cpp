/*
 * Builds the pre-run findings in one list. PrecheckProjectModel first takes over what
 * CompileProjectModel found, then adds checks that look at the project as a whole or at the disk:
 * string-table use, start page, pictures, vision binding and the plant link's files. Shortcomings
 * the HMI can run with, such as an unused text or an unbound vision project, get severity 1; a bad
 * start page or too many pictures gets 0. The helpers share no state beyond the project and the
 * issue list.
 */
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "checks/check_text_rules.h"
#include "checks/checker_sections.h"
#include "checks/project_checker.h"
#include "model/project_io/project_document_writer.h"
#include "model/records/enumerations.h"
#include "model/storage/asset_limits.h"

namespace {

// How many widgets refer to each string-table id through any of their three text references;
// a widget counts once per id.
std::unordered_map<int, int> TextReferenceCounts(const std::vector<HmiWidget>& widgets) {
    std::unordered_map<int, int> counts;
    for (const HmiWidget& widget : widgets) {
        const int a = widget.text_resource_id;
        const int b = widget.vision_start_text_resource_id;
        const int c = widget.vision_stop_text_resource_id;
        // Ids 5, 5, 7 count 5 once and 7 once; with 5, 7, 5 the third is dropped because it equals
        // the first. Ids are not filtered, so a value that names no entry is counted too, which
        // does no harm because counts are only looked up by the ids of existing entries.
        ++counts[a];
        if (b != a) ++counts[b];
        if (c != a && c != b) ++counts[c];
    }
    return counts;
}

void CheckStringTableCompleteness(const HmiProjectModel& project, std::vector<HmiPrecheckIssue>& issues) {
    const std::unordered_map<int, int> counts = TextReferenceCounts(project.widgets);
    for (const HmiLocalizedText& entry : project.localized_texts) {
        const auto found = counts.find(entry.id);
        if (found == counts.end() || found->second == 0) {
            // An unused entry gets this one finding; its missing translations are not reported as
            // well.
            AddPrecheckIssue(issues, 1, 0, "字符串表", "未被控件使用的条目：" + entry.key);
            continue;
        }
        if (entry.chinese.empty()) AddPrecheckIssue(issues, 1, 0, "字符串表", "已使用条目缺少中文：" + entry.key);
        if (entry.english.empty()) AddPrecheckIssue(issues, 1, 0, "字符串表", "已使用条目缺少 English：" + entry.key);
    }
}

void CheckStartPage(const HmiProjectModel& project, std::vector<HmiPrecheckIssue>& issues) {
    for (const HmiPage& page : project.pages) {
        // The first page with the start id decides. The finding after the loop is reached only
        // when no page has that id.
        if (page.id != project.current_page_id) continue;
        if (page.common || page.popup)
            AddPrecheckIssue(issues, 0, 0, "页面", "当前启动页面必须是普通主页面，不能使用公共页或弹出页");
        return;
    }
    AddPrecheckIssue(issues, 0, 0, "页面", "当前启动页面不存在");
}

// A bound vision project that cannot be looked at (missing, unreadable, or a path that is not
// valid UTF-8) is invisible; the HMI still runs without it.
bool VisionProjectVisible(const std::string& bound) {
    try {
        // Called only for its exception: text that is not valid UTF-8 throws, and the converted
        // string is dropped.
        hmi::WidenUtf8(bound);
    } catch (const std::system_error&) {
        return false;
    }
    std::error_code error;
    // The error_code overload reports failure without throwing, so a missing file and a folder
    // that may not be searched both end as "not visible".
    const std::filesystem::file_status status = std::filesystem::status(std::filesystem::path(bound), error);
    return !error && std::filesystem::exists(status);
}

void CheckVisionBinding(const HmiProjectModel& project, std::vector<HmiPrecheckIssue>& issues) {
    bool uses_vision = false;
    for (const HmiWidget& widget : project.widgets)
        uses_vision = uses_vision || widget.type == kHmiWidgetVisionDisplay || widget.type == kHmiWidgetVisionStartStop;
    // Without a vision widget the binding does not matter, so a missing one is not reported.
    if (!uses_vision) return;
    if (project.bound_vision_project.empty())
        AddPrecheckIssue(issues, 1, 0, "视觉连接",
                         "工程包含视觉图像或视觉启停控件，但尚未绑定视觉工程；HMI可独立运行，相关控件会显示未绑定状态且"
                         "不会发送命令");
    else if (!VisionProjectVisible(project.bound_vision_project))
        AddPrecheckIssue(issues, 1, 0, "视觉连接", "已绑定的视觉工程当前不可见；请确认本机路径或由视觉服务端提供数据");
}

// Production copies and shows a bounded number of distinct pictures: a project naming more would
// pass here and then show blanks, so it is refused.
void CheckPictureCount(const HmiProjectModel& project, std::vector<HmiPrecheckIssue>& issues) {
    std::unordered_set<std::string> distinct;
    for (std::string reference : ProjectImageReferences(project)) {
        if (reference.empty()) continue;
        std::replace(reference.begin(), reference.end(), '\\', '/');
        // Spellings of one path are merged: "img\a.png", "img/./a.png" and "img/a.png" count as
        // one picture. The comparison is purely textual, so a relative and an absolute path to the
        // same file count as two.
        distinct.insert(std::filesystem::path(reference).lexically_normal().string());
    }
    // Exactly the limit still passes.
    if (distinct.size() > kMaxProjectPictures)
        AddPrecheckIssue(issues, 0, 0, "图片",
                         "工程引用 " + std::to_string(distinct.size()) + " 张不同的图片，超过生产运行可显示的 " +
                             std::to_string(kMaxProjectPictures) + " 张；请合并或减少图片");
}

}  // namespace

std::vector<HmiPrecheckIssue> PrecheckProjectModel(const HmiProjectModel& project, const HmiVisionKeyTables& vision) {
    std::vector<HmiPrecheckIssue> issues;
    // The temporary vector lives until the loop ends, so its strings can be moved out instead of
    // copied.
    for (HmiCheckIssue& found : CompileProjectModel(project, vision))
        issues.push_back(
            HmiPrecheckIssue{found.severity, found.widget_id, std::move(found.scope), std::move(found.message)});
    CheckStringTableCompleteness(project, issues);
    if (project.widgets.empty()) AddPrecheckIssue(issues, 1, 0, "页面", "工程没有运行控件");
    CheckStartPage(project, issues);
    for (const HmiPage& page : project.pages)
        CheckImageResource(project.ProjectFile(), issues, 0, "页面 #" + std::to_string(page.id), page.background_image);
    // An image widget whose vector_symbol is 0 or more is passed over here, whatever its
    // image_path holds.
    for (const HmiWidget& widget : project.widgets)
        if (widget.type == kHmiWidgetImage && widget.vector_symbol < 0)
            CheckImageResource(project.ProjectFile(), issues, widget.id, "控件图片", widget.image_path);
    CheckPictureCount(project, issues);
    CheckVisionBinding(project, issues);
    CheckPlantLinkFiles(project, issues);
    return issues;
}
