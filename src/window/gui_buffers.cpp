/*
 * Routes the GUI library's allocations and frees through the platform's buffer functions, set as a
 * pair so each block returns to its own allocator.
 */
#include "window/gui_buffers.h"

#include <imgui.h>

#include "platform/large_buffers.h"

namespace {

void* AllocateGuiBuffer(std::size_t bytes, void*) { return hmi::platform::AllocateBuffer(bytes); }
void FreeGuiBuffer(void* address, void*) { hmi::platform::FreeBuffer(address); }

}  // namespace

void UseLargePagesForGuiBuffers() { ImGui::SetAllocatorFunctions(&AllocateGuiBuffer, &FreeGuiBuffer, nullptr); }
