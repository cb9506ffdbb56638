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
# Not our fault, and left alone under the sanitizers: the OpenGL loader of Debian's ImGui 1.86
# back end stores 54 function pointers into its 53-entry table (imgl3wProcs.ptr), one past its
# end. Harmless in a normal build, fatal under -fno-sanitize-recover.
if(RIDIDOD_SANITIZE)
  set_source_files_properties(${IMGUI_BACKENDS}/imgui_impl_opengl3.cpp
    PROPERTIES COMPILE_OPTIONS "-fno-sanitize=address,undefined")
endif()
