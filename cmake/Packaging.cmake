# The packages (`make package`): from the mingw-w64 build a Windows zip with both
# programs, the README and the LICENSE; from the native build a Debian package
# with vesmark-cli and the Python module where Debian's python3 finds it. Only
# the component "vesmark" goes in, so that nothing a subproject installs does.
set(CPACK_PACKAGE_NAME vesmark)
set(CPACK_PACKAGE_VENDOR "the Vesmark authors")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Warcraft III replay viewer")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR}/packages)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};vesmark;/")
set(CPACK_STRIP_FILES ON)
# The page that opens replays in a browser, from the wasm tree (make wasm); the
# packages hold it where it was built.
set(VESMARK_BROWSER_PAGE "" CACHE FILEPATH "vesmark.html of the wasm tree, for the packages")

if(WIN32)
  install(TARGETS vesmark vesmark-cli RUNTIME DESTINATION . COMPONENT vesmark)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
          DESTINATION . COMPONENT vesmark)
  if(VESMARK_BROWSER_PAGE)
    install(FILES ${VESMARK_BROWSER_PAGE} DESTINATION . COMPONENT vesmark)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME vesmark-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  set(doc share/doc/vesmark)
  install(TARGETS vesmark-cli RUNTIME DESTINATION bin COMPONENT vesmark)
  if(VESMARK_BROWSER_PAGE)
    install(FILES ${VESMARK_BROWSER_PAGE} DESTINATION share/vesmark COMPONENT vesmark)
  endif()
  if(VESMARK_WITH_PYTHON)
    # dist-packages of Debian's python3; a shared object, not a program: 0644.
    set(python_dir lib/python3/dist-packages/vesmark)
    install(TARGETS vesmark_python LIBRARY DESTINATION ${python_dir} COMPONENT vesmark
            PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    install(FILES ${PROJECT_SOURCE_DIR}/python/vesmark/__init__.py ${PROJECT_SOURCE_DIR}/python/vesmark/tables.py
                  DESTINATION ${python_dir}
            COMPONENT vesmark)
  endif()
  # Debian wants its changelog and the man page compressed, without a time stamp.
  find_program(GZIP_PROGRAM gzip)
  set(gzipped ${CMAKE_BINARY_DIR}/packaging)
  file(MAKE_DIRECTORY ${gzipped})
  foreach(pair "packaging/debian/changelog;changelog.Debian.gz" "docs/vesmark-cli.1;vesmark-cli.1.gz")
    list(GET pair 0 source)
    list(GET pair 1 target)
    add_custom_command(OUTPUT ${gzipped}/${target}
      COMMAND ${GZIP_PROGRAM} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${gzipped}/${target}
      DEPENDS ${PROJECT_SOURCE_DIR}/${source})
    list(APPEND gzipped_files ${gzipped}/${target})
  endforeach()
  add_custom_target(vesmark_package_docs ALL DEPENDS ${gzipped_files})
  install(FILES ${gzipped}/changelog.Debian.gz ${PROJECT_SOURCE_DIR}/packaging/debian/copyright
          DESTINATION ${doc} COMPONENT vesmark)
  install(FILES ${gzipped}/vesmark-cli.1.gz DESTINATION share/man/man1 COMPONENT vesmark)
  # The package is built for users, not uploaded to Debian: no bug to close.
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/lintian-overrides
          DESTINATION share/lintian/overrides RENAME vesmark COMPONENT vesmark)

  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(VESMARK_MAINTAINER "The Vesmark authors <vesmark@example.org>" CACHE STRING
      "The Debian package's maintainer")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VESMARK_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The module is built for this very Python; shlibdeps sees no libpython in it.
  if(VESMARK_WITH_PYTHON)
    math(EXPR after "${Python3_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${after})")
  endif()
  # The synopsis is the summary above; CPack indents these lines.
  set(CPACK_PACKAGE_DESCRIPTION
      "Vesmark reads Warcraft III replays (.w3g) of every patch, 1.00 to Reforged:
the map, the duration, the game type, each player's race, action count and
actions per minute, and every recorded action with its time, player, name
and parameters.

This package holds vesmark-cli, for terminals and scripts (text, TSV and
JSON), the Python 3 module vesmark over the same core, and the page
/usr/share/vesmark/vesmark.html, which opens replays in a browser with
the same core as WebAssembly: the files never leave the machine.")
endif()

include(CPack)
