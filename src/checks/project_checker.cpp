#include "app/runtime_hmi.h"

// The checker's rules come with the project checks; until then a project has no findings.
std::vector<HmiPrecheckIssue> RuntimeHmi::PrecheckProject() const { return {}; }

std::vector<HmiCheckIssue> RuntimeHmi::CompileProject() const { return {}; }
