# Compiles a target's sources eight to a unit: each unit pays for the standard library's and the
# shared headers once, not once per file, most of a clean build's time on a small machine.
function(rididod_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # A type in a file's unnamed namespace is its own; in a unit of several files GCC takes the file
  # for a header and warns when another type holds it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# A subsystem is one object library built from every source file in its folder; the application
# library gathers them, because the application object spans several subsystems.
function(rididod_subsystem name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;EXCLUDE_DIRS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/${folder}/*.c)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/${folder}/${excluded})
  endforeach()
  foreach(excluded IN LISTS ARG_EXCLUDE_DIRS)
    list(FILTER sources EXCLUDE REGEX "^${PROJECT_SOURCE_DIR}/${folder}/${excluded}/")
  endforeach()
  if(sources)
    add_library(${name} OBJECT ${sources})
    rididod_unity_build(${name})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS} Threads::Threads)
  endif()
endfunction()

# One test executable per test folder (tests/<folder>/*.cpp) and one per sub-folder
# (tests/<folder>/<sub>/**.cpp); each GoogleTest case becomes a CTest test. Parameter values stay
# out of the test names: a printed object would put its bytes, addresses included, into them.
function(rididod_test_target target)
  cmake_parse_arguments(ARG "" "LOCK" "SOURCES;LIBS" ${ARGN})
  # Where the program's logger is linked, every test starts with its ring of recent lines empty.
  if("rididod_model" IN_LIST ARG_LIBS OR "rididod_app" IN_LIST ARG_LIBS)
    list(APPEND ARG_SOURCES ${PROJECT_SOURCE_DIR}/tests/support/fresh_log_ring.cpp)
  endif()
  add_executable(${target} ${ARG_SOURCES})
  rididod_unity_build(${target})
  # The code under test comes optimised from its libraries; the test bodies themselves are only
  # lightly optimised, which takes a quarter off the compile of their units.
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O1>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    RIDIDOD_SOURCE_DIR="${PROJECT_SOURCE_DIR}" RIDIDOD_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # GCC 12 warns falsely about its own inlined string and vector copies in test bodies.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-restrict)
    # At the test bodies' light optimisation, and under the sanitizers, it also warns of values
    # "maybe uninitialized" in a vector built from a brace list of records, and inside <regex>, that
    # are set; GCC's manual says this warning may be false.
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
  # Sanitized tests run through env with the sanitizer options, for listing and for each case.
  if(RIDIDOD_SANITIZER_ENVIRONMENT)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${RIDIDOD_SANITIZER_ENVIRONMENT}")
  endif()
  set(properties LABELS ${target})
  if(ARG_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
  endif()
  if(RIDIDOD_SANITIZE AND target IN_LIST RIDIDOD_DISPLAY_TEST_TARGETS)
    list(APPEND properties PROCESSORS 2)
  endif()
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES PROPERTIES ${properties})
endfunction()

function(rididod_tests folder)
  cmake_parse_arguments(ARG "" "LOCK" "LIBS" ${ARGN})
  set(root ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
  file(GLOB top_sources CONFIGURE_DEPENDS ${root}/*.cpp)
  if(top_sources)
    rididod_test_target(test_${folder} SOURCES ${top_sources} LIBS ${ARG_LIBS} LOCK ${ARG_LOCK})
  endif()
  file(GLOB children LIST_DIRECTORIES true ${root}/*)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child})
      get_filename_component(sub ${child} NAME)
      file(GLOB_RECURSE sub_sources CONFIGURE_DEPENDS ${child}/*.cpp)
      if(sub_sources)
        rididod_test_target(test_${folder}_${sub} SOURCES ${sub_sources} LIBS ${ARG_LIBS} LOCK ${ARG_LOCK})
      endif()
    endif()
  endforeach()
endfunction()
