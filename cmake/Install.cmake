# The installed layout: the three programs in one program folder of their own (they find each
# other, and their data folder, by the folder of the running executable), links to two of them in
# bin, the GenTL producer alone in a folder that GENICAM_GENTL<bits>_PATH names for every session,
# and the menu entry, the project file type, the icon and an autostart entry that is off.
include(GNUInstallDirs)

# Not the multiarch library folder: a program folder, as the one the build makes in bin/.
set(RIDIDOD_PROGRAM_FOLDER lib/rididod)
set(RIDIDOD_GENTL_FOLDER ${RIDIDOD_PROGRAM_FOLDER}/gentl)
set(RIDIDOD_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(RIDIDOD_GENTL_VARIABLE GENICAM_GENTL64_PATH)
else()
  set(RIDIDOD_GENTL_VARIABLE GENICAM_GENTL32_PATH)
endif()

install(TARGETS Rididod RididodRun RididodSvgRender RUNTIME DESTINATION ${RIDIDOD_PROGRAM_FOLDER})
install(TARGETS NivraLCProducer LIBRARY DESTINATION ${RIDIDOD_GENTL_FOLDER})
# Relative links: the programs resolve their own folder through them, wherever the prefix is.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/installed-links)
foreach(program Rididod RididodRun)
  file(RELATIVE_PATH target /${CMAKE_INSTALL_BINDIR} /${RIDIDOD_PROGRAM_FOLDER}/${program})
  file(CREATE_LINK ${target} ${PROJECT_BINARY_DIR}/installed-links/${program} SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/installed-links/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

install(FILES ${RIDIDOD_PACKAGING_DIR}/rididod.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${RIDIDOD_PACKAGING_DIR}/rididod-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME rididod.xml)
install(FILES ${RIDIDOD_PACKAGING_DIR}/rididod.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${RIDIDOD_PACKAGING_DIR}/rididod.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/mimetypes
        RENAME application-x-rididod-project.svg)
install(FILES ${RIDIDOD_PACKAGING_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rididod)
install(FILES ${RIDIDOD_PACKAGING_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME rididod)

# The sample project, written by the program's own writer, to try the installed programs on.
add_executable(make_sample_project ${PROJECT_SOURCE_DIR}/tools/sample_project/make_sample_project.cpp)
target_link_libraries(make_sample_project PRIVATE rididod_app)
set(RIDIDOD_SAMPLE_PROJECT ${PROJECT_BINARY_DIR}/share/sample.hmi)
add_custom_command(OUTPUT ${RIDIDOD_SAMPLE_PROJECT}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/share
  COMMAND ${CMAKE_COMMAND} -E rm -f ${RIDIDOD_SAMPLE_PROJECT}
  COMMAND make_sample_project ${RIDIDOD_SAMPLE_PROJECT}
  DEPENDS make_sample_project VERBATIM)
add_custom_target(sample_project ALL DEPENDS ${RIDIDOD_SAMPLE_PROJECT})
install(FILES ${RIDIDOD_SAMPLE_PROJECT} DESTINATION ${CMAKE_INSTALL_DATADIR}/rididod)

# Files under /etc and those naming an installed path are made when installing, for the prefix
# given then (cmake --install --prefix, or CPack's /usr), not the one the build was configured for.
install(CODE "
  set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
  if(prefix STREQUAL \"/usr\")
    set(etc /etc)
  else()
    set(etc \"\${prefix}/etc\")
  endif()
  set(GENTL_VARIABLE ${RIDIDOD_GENTL_VARIABLE})
  set(GENTL_FOLDER \"\${prefix}/${RIDIDOD_GENTL_FOLDER}\")
  set(made \"${PROJECT_BINARY_DIR}/installed-files\")
  configure_file(\"${RIDIDOD_PACKAGING_DIR}/gentl-path.sh.in\" \"\${made}/rididod-gentl.sh\" @ONLY)
  configure_file(\"${RIDIDOD_PACKAGING_DIR}/gentl-path.conf.in\" \"\${made}/60-rididod-gentl.conf\" @ONLY)
  file(INSTALL \"\${made}/rididod-gentl.sh\" DESTINATION \"\${etc}/profile.d\")
  file(INSTALL \"\${made}/60-rididod-gentl.conf\" DESTINATION \"\${prefix}/lib/environment.d\")
  file(INSTALL \"${RIDIDOD_PACKAGING_DIR}/rididod-run.desktop\" DESTINATION \"\${etc}/xdg/autostart\")")

# The manual pages are the programs' own --help, asked of the built programs when installing, so
# that they name the folder installed into.
set(RIDIDOD_MANUAL_SUMMARY_Rididod "industrial HMI workbench: project editor and runtime")
set(RIDIDOD_MANUAL_SUMMARY_RididodRun "start an HMI project as the locked production runtime")
set(RIDIDOD_MANUAL_SEE_ALSO_Rididod RididodRun)
set(RIDIDOD_MANUAL_SEE_ALSO_RididodRun Rididod)
foreach(program Rididod RididodRun)
  install(CODE "
    set(page \"${PROJECT_BINARY_DIR}/installed-files/man/${program}.1.gz\")
    execute_process(COMMAND \"${CMAKE_COMMAND}\" -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program}
                            \"-DSUMMARY=${RIDIDOD_MANUAL_SUMMARY_${program}}\" -DSEE_ALSO=${RIDIDOD_MANUAL_SEE_ALSO_${program}}
                            -DVERSION=${PROJECT_VERSION} -DBUILT_IN=$<TARGET_FILE_DIR:${program}>
                            \"-DINSTALLED=\${CMAKE_INSTALL_PREFIX}/${RIDIDOD_PROGRAM_FOLDER}\" \"-DOUTPUT=\${page}\"
                            -P \"${RIDIDOD_PACKAGING_DIR}/manual-page.cmake\" COMMAND_ERROR_IS_FATAL ANY)
    file(INSTALL \"\${page}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\")")
endforeach()
