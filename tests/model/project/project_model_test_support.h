#pragma once

#include <memory>
#include <string>

#include "model/logging/hmi_logger.h"
#include "model/project/project_model.h"

// The project model on its own; the test decides whether the engineer role is held.
class TestProjectModel : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return engineer; }
    bool engineer = true;
};

inline std::unique_ptr<TestProjectModel> MakeModel() { return std::make_unique<TestProjectModel>(); }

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
