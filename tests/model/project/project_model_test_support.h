#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"
#include "model/project_io/project_file_limits.h"
#include "model/project_io/project_file_size.h"

// The project model on its own; the test decides whether the engineer role is held.
class TestProjectModel : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return engineer; }
    bool engineer = true;
};

inline std::unique_ptr<TestProjectModel> MakeModel() { return std::make_unique<TestProjectModel>(); }

// Adds a text widget to the current page whose text leaves the project file, as the size checks
// bound it, `left` bytes below its limit.
inline void FillProjectFileTo(HmiProjectModel& model, std::uintmax_t left) {
    HmiWidget filler;
    filler.id = 1;
    for (const HmiWidget& widget : model.widgets) filler.id = std::max(filler.id, widget.id + 1);
    filler.page_id = model.current_page_id;
    filler.name = "填充";
    filler.text.clear();
    model.widgets.push_back(filler);
    const std::uintmax_t bytes = ProjectFileBytesAtMost(model);
    model.widgets.MutableAll().back().text.assign(kMaxProjectFileBytes - left - bytes, 'x');
}

// The newest line of the logger's recent ring, or "" when it is empty.
inline std::string LastLogLine() {
    const auto recent = HmiLogger::Instance().Recent();
    return recent.empty() ? std::string() : recent.back();
}

inline bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A vector widget (image widget drawing a built-in symbol) on the given page.
inline HmiWidget& AddVectorWidget(HmiProjectModel& model, int page_id, int symbol) {
    HmiWidget widget;
    widget.id = model.next_widget_id++;
    widget.page_id = page_id;
    widget.type = 9;
    widget.vector_symbol = symbol;
    widget.name = "向量" + std::to_string(widget.id);
    model.widgets.push_back(widget);
    return model.widgets.back();
}
