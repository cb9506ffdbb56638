#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdint>

#include "platform/large_pages.h"
#include "support/large_page_advice.h"
#include "window/gui_buffers.h"

namespace {

using hmi::platform::kLargePageBytes;

// With the program's allocator, a draw list's buffer grown to megabytes, as the list of a page of
// thousands of widgets is, begins at a large page advised for them; a small one stays on the heap.
TEST(GuiBuffers, ALargeDrawListBufferTakesLargePages) {
    ImGuiMemAllocFunc alloc = nullptr;
    ImGuiMemFreeFunc free = nullptr;
    void* user_data = nullptr;
    ImGui::GetAllocatorFunctions(&alloc, &free, &user_data);
    UseLargePagesForGuiBuffers();
    ImGuiContext* const context = ImGui::CreateContext();
    {
        ImDrawList list(ImGui::GetDrawListSharedData());
        list.VtxBuffer.reserve(200000);
        list.IdxBuffer.reserve(64);
        const auto vertices = reinterpret_cast<std::uintptr_t>(list.VtxBuffer.Data);
        EXPECT_EQ(vertices % kLargePageBytes, 0u);
        EXPECT_TRUE(AdvisedLarge(vertices));
        EXPECT_FALSE(AdvisedLarge(reinterpret_cast<std::uintptr_t>(list.IdxBuffer.Data)));
    }
    ImGui::DestroyContext(context);
    ImGui::SetAllocatorFunctions(alloc, free, user_data);
}

}  // namespace
