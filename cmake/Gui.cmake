# Dear ImGui from Debian with the GLFW and OpenGL 3 back ends compiled from its examples.
# imgui and freetype2 in one call, or -lfreetype lands before libimgui.a and the link fails.
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui freetype2)
find_package(glfw3 REQUIRED)
find_package(OpenGL REQUIRED)
set(IMGUI_BACKENDS /usr/share/doc/libimgui-dev/examples/backends)
add_library(rididod_gui STATIC
  ${IMGUI_BACKENDS}/imgui_impl_glfw.cpp
  ${IMGUI_BACKENDS}/imgui_impl_opengl3.cpp)
target_include_directories(rididod_gui PUBLIC /usr/include/imgui /usr/include/imgui/backends)
target_link_libraries(rididod_gui PUBLIC PkgConfig::IMGUI stb glfw OpenGL::GL ${CMAKE_DL_LIBS})
target_compile_options(rididod_gui PRIVATE -w)
