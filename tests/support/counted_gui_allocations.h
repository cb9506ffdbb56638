#pragma once

#include <imgui.h>

#include <cstddef>
#include <cstdlib>

#include "support/headless_gui_test.h"

// A headless GUI whose allocations of a quarter megabyte and more are counted: each is a draw list
// buffer made or moved (and copied) to grow. The counting allocator is installed before the
// context is made and removed after it is gone, as the GUI requires of its allocator. Lists may
// pass 65536 vertices, as the program's renderer takes them.
class CountedGuiAllocationsTest : public HeadlessGuiTest {
protected:
    void SetUp() override {
        ImGui::GetAllocatorFunctions(&alloc_, &free_, &user_data_);
        ImGui::SetAllocatorFunctions(&CountingAlloc, &CountingFree, &large_allocations_);
        HeadlessGuiTest::SetUp();
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    }
    void TearDown() override {
        HeadlessGuiTest::TearDown();
        ImGui::SetAllocatorFunctions(alloc_, free_, user_data_);
    }

    int large_allocations_ = 0;

private:
    static void* CountingAlloc(std::size_t bytes, void* counter) {
        if (bytes >= kLarge) ++*static_cast<int*>(counter);
        return std::malloc(bytes);
    }
    static void CountingFree(void* address, void*) { std::free(address); }

    static constexpr std::size_t kLarge = std::size_t{256} << 10;
    ImGuiMemAllocFunc alloc_ = nullptr;
    ImGuiMemFreeFunc free_ = nullptr;
    void* user_data_ = nullptr;
};
