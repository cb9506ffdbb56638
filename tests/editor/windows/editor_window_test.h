#pragma once

#include <memory>

#include <imgui.h>

#include "editor/designer_test_host.h"
#include "editor/editing_frame.h"
#include "editor/editor_state.h"
#include "editor/editor_windows_test_host.h"
#include "model/project/project_model_test_support.h"
#include "support/headless_gui_test.h"

// A GUI context without a window or renderer, a project model, the editor's state and the two
// ports the editing windows draw through.
class EditorWindowTest : public HeadlessGuiTest {
protected:
    template <typename Draw>
    bool Frame(Draw draw) {
        return EditingFrame(*model, draw);
    }

    std::unique_ptr<TestProjectModel> model = MakeModel();
    hmi::EditorState editor;
    TestEditorWindowsHost windows_host{*model};
    TestDesignerHost designer_host{*model, editor};
};
