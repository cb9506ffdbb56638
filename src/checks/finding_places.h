#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "checks/check_issues.h"
#include "model/project/project_model.h"

// Names where each finding of the pre-run check lies, as the check window's locate finds it: a
// widget finding by its page and the widget (id and name), a finding of a page or a tag by the
// id its scope gives and the name. For the headless check, which has no locate button.
class FindingPlaces {
public:
    explicit FindingPlaces(const HmiProjectModel& project);

    // "<place> · <scope> - <message>" for a widget finding; "<scope with the name> - <message>"
    // otherwise. A widget, page or tag that is gone is named by its id alone.
    std::string Line(const HmiPrecheckIssue& issue) const;

private:
    std::string NamedScope(const std::string& scope) const;

    std::unordered_map<int, const HmiWidget*> widgets_;
    std::unordered_map<int, const HmiPage*> pages_;
    std::unordered_map<int, const HmiTag*> tags_;
};
