#pragma once

#include <filesystem>
#include <string>

class RuntimeHmi;

// The modal "新建工程向导". The frame loop draws it every frame (after the about window); it shows
// while `open` is set. Its openers ask the unsaved-changes guard first; the wizard never does.
// It closes itself once the session lacks the engineer role.

struct NewProjectWizardChoices {
    int template_index = 1;    // 0 blank, 1 production overview, 2 vision inspection, 3 machine control
    int resolution_index = 0;  // into the wizard's resolution list
    bool portrait = false;
    bool follow_theme = true;  // pages follow the editor theme
    int theme_index = 0;       // appearance preset 0..2 (main sets it from the appearance at start)
};

// Kept for the whole process: the choices stay between openings.
struct NewProjectWizardState {
    bool open = false;
    NewProjectWizardChoices choices;
};

// The shell state "创建" changes; all owned by main.
struct NewProjectWizardContext {
    RuntimeHmi& hmi;
    bool& running;
    bool& changed;
    std::string& notice;
};

struct CanvasSize {
    float width = 0.0f;
    float height = 0.0f;
};

// The chosen resolution; portrait swaps width and height.
CanvasSize WizardCanvasSize(const NewProjectWizardChoices& choices);

// "创建": stops communication, then replaces the project with the template converted to the
// canvas. On success the appearance takes the theme, the path is cleared and the project marked
// changed; on failure the old project and its path stay and the notice says why.
bool CreateWizardProject(const NewProjectWizardChoices& choices, const NewProjectWizardContext& context);

void DrawNewProjectWizard(NewProjectWizardState& state, const NewProjectWizardContext& context);
