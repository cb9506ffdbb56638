#pragma once

#include <memory>

#include "editor/designer_test_host.h"
#include "editor/editor_state.h"
#include "model/project/project_model_test_support.h"

// A project model with the editor's state and the designer's port over it, made afresh together
// so that the port never outlives the model it looks into.
struct DesignerProject {
    DesignerProject() { Reset(); }

    void Reset() {
        host.reset();
        model = MakeModel();
        editor = std::make_unique<hmi::EditorState>();
        host = std::make_unique<TestDesignerHost>(*model, *editor);
    }

    std::unique_ptr<TestProjectModel> model;
    std::unique_ptr<hmi::EditorState> editor;
    std::unique_ptr<TestDesignerHost> host;
};
