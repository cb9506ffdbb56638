// The vision link's part of the application object.
#include "app/runtime_hmi.h"
#include "vision/flow_node_picker.h"

bool RuntimeHmi::DrawFlowNodePicker(HmiWidget& widget) { return hmi::DrawFlowNodePicker(*vision_state, widget); }
