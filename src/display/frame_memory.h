#pragma once

#include <cstddef>

#include "model/project/project_model.h"

namespace hmi {

// Has the memory that the frames opening the model's pages will write made and written once off
// the frame thread: on a page of thousands of widgets those frames write a hundred megabytes or so
// into draw lists and face records, and in a fresh program the system's zeroing of each new page at
// its first write was most of the frame that opens the page. Called as a project opens, as soon as
// its records are read; AwaitFrameMemory before its page is shown.
void PrepareFrameMemory(const HmiProjectModel& model);
void AwaitFrameMemory();

// The widgets whose frames' memory is prepared: the current page's and the largest other page's,
// as a switch to that one may come in any frame, before the slices between frames have recorded
// its faces, and that frame then paints it whole.
std::size_t WidgetsOfFramesToPrepare(const HmiProjectModel& model);

}  // namespace hmi
