#pragma once

#include "model/project/project_model.h"

namespace hmi {

// Has the memory that the frames opening the model's current page will write made and written
// once off the frame thread: on a page of thousands of widgets those frames write a hundred
// megabytes or so into draw lists and face records, and in a fresh program the system's zeroing
// of each new page at its first write was most of the frame that opens the page. Called as a
// project opens, as soon as its records are read; AwaitFrameMemory before its page is shown.
void PrepareFrameMemory(const HmiProjectModel& model);
void AwaitFrameMemory();

}  // namespace hmi
