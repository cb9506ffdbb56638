# The Debian package of the installed layout: cpack -G DEB in the build folder (tools/build-package.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME rididod)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Vozura)
set(CPACK_PACKAGE_CONTACT "Rididod maintainers <maintainers@users.noreply.c-seed-5748fe93.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "industrial HMI workbench, production launcher and GenTL producer")
# CPack puts the summary first and indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Rididod is an HMI workbench: an engineer designs an HMI project in its
editor, and an operator's panel PC runs the same project in production
through RididodRun, which checks the project, copies it into a snapshot and
starts the locked runtime on the copy. The package also carries
NivraLCProducer, the GenTL producer for the light-controller cards, in a
folder that every session's GenTL path names.")
# cpack installs with the prefix /usr into the package's root (as DESTDIR), so the files under /etc
# and the paths written into files are made for /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "")
# The libraries the programs link, found by dpkg-shlibdeps; then what they read or start by path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
file(STRINGS ${PROJECT_SOURCE_DIR}/tools/runtime-packages.txt runtime_packages REGEX "^[a-z0-9]")
list(JOIN runtime_packages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/conffiles ${PROJECT_SOURCE_DIR}/packaging/postinst
                                       ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# A native package's changelog: this version's entry, compressed reproducibly.
string(TIMESTAMP RIDIDOD_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/installed-files/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/installed-files/changelog.gz
  COMMAND gzip -n -9 -f -k ${PROJECT_BINARY_DIR}/installed-files/changelog
  DEPENDS ${PROJECT_BINARY_DIR}/installed-files/changelog VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/installed-files/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/installed-files/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/rididod)
include(CPack)
