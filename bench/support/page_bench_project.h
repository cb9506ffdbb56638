#pragma once

#include "display/display_state.h"
#include "display/face_rehearsal.h"
#include "display/frame_memory.h"
#include "editor/editor_state.h"
#include "model/project/project_model_test_support.h"
#include "runtime/runtime_callbacks.h"
#include "runtime/runtime_state.h"
#include "runtime/runtime_test_host.h"
#include "runtime/runtime_tick.h"
#include "support/designer_bench_host.h"
#include "support/display_bench_host.h"

// A project with the runtime's, the display's and the editor's state and hosts that serve them
// as the program's adapters do: what the page and designer benchmarks draw and edit.
struct PageBenchProject {
    TestProjectModel model;
    hmi::RuntimeState runtime{
        [this](const hmi::AlarmEvent& event) { hmi::OnAlarmEvent(model, runtime, runtime_host, event); }};
    TestRuntimeHost runtime_host;
    hmi::DisplayState display;
    DisplayBenchHost display_host{model, runtime, runtime_host};
    hmi::EditorState editor;
    DesignerBenchHost designer_host{model, editor, runtime, runtime_host, display, display_host};

    // What the program's opener does once the records are in place: the frames' memory prepared,
    // a new edit history, and the runtime's indexes current before the first frame.
    void Open() {
        hmi::PrepareFrameMemory(model);
        model.StartHistory();
        hmi::KeepRecordIndexesCurrent(model, runtime);
        hmi::AwaitFrameMemory();
    }
};

// The runtime page's faces recorded as an open rehearses them.
inline void RehearseRuntimePage(PageBenchProject& page) {
    hmi::RehearsePageFaces(page.model, page.display, page.display_host);
}

// What the runtime does between two frames of its page: a slice of the faces of the pages not shown.
inline void RehearseOtherPages(PageBenchProject& page) {
    hmi::RehearseOtherPageFaces(page.model, page.display, page.display_host);
}
