/*
 * Reads the page records of a project file and appends them to the caller's list in file order. A
 * role out of range or a page that is both common and popup fails the whole read with an
 * exception, while the image mode and design size are pulled into range. A page is appended after
 * its last field is read, so a failure leaves just the earlier pages.
 */
#include <algorithm>

#include "model/project_file/block_readers.h"
#include "model/project_file/reading_support.h"
#include "model/project_file/record_readers.h"

using project_reading::Fail;
using project_reading::ForEachRecord;

void ReadPages(const FileNode& node, std::vector<HmiPage>& pages) {
    ForEachRecord(node, [&](const FileNode& n) {
        HmiPage p;
        ReadAlways(n["id"], p.id);
        ReadAlways(n["name"], p.name);
        ReadAlways(n["common"], p.common);
        ReadIfPresent(n["popup"], p.popup);
        ReadIfPresent(n["required_role"], p.required_role);
        if (p.required_role < 1 || p.required_role > 3) Fail("page role out of range");
        if (p.common && p.popup) Fail("page both common and popup");
        ReadPageEventBinding(n, "on_enter", p.on_enter);
        ReadPageEventBinding(n, "on_leave", p.on_leave);
        ReadAlways(n["underlay_bottom"], p.underlay_bottom);
        ReadAlways(n["underlay_middle"], p.underlay_middle);
        ReadAlways(n["underlay_top"], p.underlay_top);
        ReadAlways(n["background"], p.background);
        // An old page without the key did not follow the theme.
        p.follow_theme = false;
        ReadIfPresent(n["follow_theme"], p.follow_theme);
        ReadAlways(n["background_image"], p.background_image);
        ReadIfPresent(n["background_image_mode"], p.background_image_mode);
        // Clamped, not refused: a stored 7 becomes 2.
        p.background_image_mode = std::clamp(p.background_image_mode, 0, 2);
        ReadAlways(n["border_color"], p.border_color);
        ReadAlways(n["border_width"], p.border_width);
        ReadAlways(n["corner_radius"], p.corner_radius);
        ReadIfPresent(n["design_width"], p.design_width);
        // A width of 100 becomes 320.
        p.design_width = std::clamp(p.design_width, 320.0f, 16384.0f);
        ReadIfPresent(n["design_height"], p.design_height);
        p.design_height = std::clamp(p.design_height, 240.0f, 16384.0f);
        pages.push_back(std::move(p));
        // True asks the record walk to go on to the next page.
        return true;
    });
    // Tests the whole list, so pages already there on entry also prevent the default one.
    if (pages.empty()) pages.emplace_back();
}
