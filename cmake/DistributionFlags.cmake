# A Release build takes Debian's hardening flags from dpkg-buildflags (fortified calls, stack
# protector, full RELRO with immediate binding): the programs parse what the network and other
# people's files send, and the tests run on the very build the package ships. The optimisation and
# debug levels stay the build type's. Sanitizer and fuzz builds keep their own instrumentation:
# _FORTIFY_SOURCE would hide from them the very accesses they are there to see.
option(RIDIDOD_DISTRIBUTION_FLAGS "Add dpkg-buildflags' hardening flags to a Release build" ON)

if(RIDIDOD_DISTRIBUTION_FLAGS AND CMAKE_BUILD_TYPE STREQUAL "Release"
   AND NOT RIDIDOD_SANITIZE AND NOT RIDIDOD_TSAN AND NOT RIDIDOD_FUZZ)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT DPKG_BUILDFLAGS)
    message(FATAL_ERROR "dpkg-buildflags (package dpkg-dev) is needed for a Release build; "
                        "-DRIDIDOD_DISTRIBUTION_FLAGS=OFF builds without Debian's hardening")
  endif()
  function(rididod_buildflags name out)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${DPKG_BUILDFLAGS} --get ${name}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    # -g, -O2 and the file-prefix map of whatever folder this ran in belong to the build type.
    list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?|ffile-prefix-map=.*)$")
    set(${out} ${flags} PARENT_SCOPE)
  endfunction()
  rididod_buildflags(CPPFLAGS cpp_flags)
  rididod_buildflags(CXXFLAGS cxx_flags)
  rididod_buildflags(LDFLAGS ld_flags)
  list(APPEND cxx_flags ${cpp_flags})
  foreach(flag IN LISTS cxx_flags)
    if(NOT flag IN_LIST RIDIDOD_HARDENING_COMPILE_FLAGS)
      list(APPEND RIDIDOD_HARDENING_COMPILE_FLAGS ${flag})
    endif()
  endforeach()
  foreach(wanted -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
    if(NOT wanted IN_LIST RIDIDOD_HARDENING_COMPILE_FLAGS)
      message(FATAL_ERROR "dpkg-buildflags gives no ${wanted}: ${RIDIDOD_HARDENING_COMPILE_FLAGS}")
    endif()
  endforeach()
  if(NOT "-Wl,-z,now" IN_LIST ld_flags)
    message(FATAL_ERROR "dpkg-buildflags gives no -Wl,-z,now: ${ld_flags}")
  endif()
  add_compile_options(${RIDIDOD_HARDENING_COMPILE_FLAGS})
  add_link_options(${ld_flags})
  message(STATUS "Debian hardening: ${RIDIDOD_HARDENING_COMPILE_FLAGS} ${ld_flags}")
endif()
