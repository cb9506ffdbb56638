#pragma once

class RuntimeHmi;
struct HmiTag;

// The fields of one tag in the tag window, by its data source. True when the project changed.
bool DrawTagEditor(RuntimeHmi& hmi, HmiTag& tag);
