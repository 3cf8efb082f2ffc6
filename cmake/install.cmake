# What `cmake --install BUILD --prefix P` puts where, and the packages CPack
# makes of it: a Debian package (`cpack -G DEB` in the Linux build) and a
# Windows archive (`cpack -G ZIP` in the mingw cross build).
#
# Linux, below P:
#   bin/lwimport
#   lib/lwimport/             the plug-in imp_lw.so, the export module
#                             lwimport_export.so and the host libraries
#   share/lwimport/viewer/    the viewer page (built with npm, see viewer/)
#   share/doc/lwimport/       README.md, docs/, viewer/README.md
#   share/man/man1/lwimport.1
#   share/bash-completion/completions/lwimport
# Windows, one folder: lwimport.exe, imp_lw.dll, libkelvra_host.dll, the mingw
# runtime DLLs they import, README.txt, viewer/ and docs/.
#
# Nothing names P: lwimport finds the plug-in relative to its own real path
# and the libraries through $ORIGIN, so a copied or moved tree still works.

set(LW_PACKAGE lwimport)
if(WIN32)
  set(LW_BIN_DIR .)
  set(LW_PLUGIN_DIR .)
  set(LW_VIEWER_DIR viewer)
  set(LW_DOC_DIR .)
else()
  set(LW_BIN_DIR bin)
  set(LW_PLUGIN_DIR lib/${LW_PACKAGE})
  set(LW_VIEWER_DIR share/${LW_PACKAGE}/viewer)
  set(LW_DOC_DIR share/doc/${LW_PACKAGE})
  file(RELATIVE_PATH plugin_from_bin /${LW_BIN_DIR} /${LW_PLUGIN_DIR})
  target_compile_definitions(lwimport PRIVATE LW_PLUGIN_DIR_FROM_BIN="${plugin_from_bin}")
  set_target_properties(lwimport PROPERTIES INSTALL_RPATH "$ORIGIN/${plugin_from_bin}")
  set_target_properties(imp_lw kelvra_host winlite PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET lwimport_export)
    set_target_properties(lwimport_export PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endif()

install(TARGETS lwimport RUNTIME DESTINATION ${LW_BIN_DIR})
if(WIN32)
  # The DLLs only; their import libraries are for building against them.
  install(TARGETS imp_lw kelvra_host RUNTIME DESTINATION ${LW_PLUGIN_DIR}
          ARCHIVE DESTINATION lib COMPONENT development EXCLUDE_FROM_ALL)
else()
  install(TARGETS imp_lw kelvra_host winlite LIBRARY DESTINATION ${LW_PLUGIN_DIR})
endif()
# The export module lies beside the plug-in (the program finds both alike).
if(TARGET lwimport_export)
  install(TARGETS lwimport_export LIBRARY DESTINATION ${LW_PLUGIN_DIR}
          RUNTIME DESTINATION ${LW_PLUGIN_DIR})
endif()

# The viewer page: the page's files with the three.js modules it loads, laid
# out by viewer/build.mjs from an `npm ci` in the build folder (the source
# tree's viewer/node_modules is left to the export checks).
option(LW_VIEWER "Build the viewer page (needs node and npm)" ON)
find_program(LW_NODE node)
find_program(LW_NPM npm)
if(LW_VIEWER AND LW_NODE AND LW_NPM)
  set(viewer_npm ${CMAKE_BINARY_DIR}/viewer-npm)
  set(viewer_page ${CMAKE_BINARY_DIR}/viewer-page)
  file(GLOB viewer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/viewer/*.html
       ${CMAKE_SOURCE_DIR}/viewer/*.js ${CMAKE_SOURCE_DIR}/viewer/*.css ${CMAKE_SOURCE_DIR}/viewer/*.mjs)
  add_custom_command(
    OUTPUT ${viewer_page}/index.html
    COMMAND ${CMAKE_COMMAND} -E make_directory ${viewer_npm}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/viewer/package.json
            ${CMAKE_SOURCE_DIR}/viewer/package-lock.json ${viewer_npm}
    COMMAND ${LW_NPM} ci --prefix ${viewer_npm} --omit=dev --prefer-offline --no-audit --no-fund
            --loglevel=error
    COMMAND ${LW_NODE} ${CMAKE_SOURCE_DIR}/viewer/build.mjs ${viewer_page} ${viewer_npm}/node_modules
    DEPENDS ${CMAKE_SOURCE_DIR}/viewer/package.json ${CMAKE_SOURCE_DIR}/viewer/package-lock.json
            ${viewer_sources}
    COMMENT "Viewer page" VERBATIM)
  add_custom_target(viewer_page ALL DEPENDS ${viewer_page}/index.html)
  install(DIRECTORY ${viewer_page}/ DESTINATION ${LW_VIEWER_DIR})
else()
  message(STATUS "Viewer page not built or installed: needs node and npm (LW_VIEWER)")
endif()

# The documentation.
file(GLOB doc_files CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/docs/*.md)
install(FILES ${doc_files} DESTINATION ${LW_DOC_DIR}/docs)
if(WIN32)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/README-windows.txt DESTINATION ${LW_DOC_DIR}
          RENAME README.txt)
else()
  install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${LW_DOC_DIR})
  install(FILES ${CMAKE_SOURCE_DIR}/viewer/README.md DESTINATION ${LW_DOC_DIR}/viewer)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/lwimport.bash-completion
          DESTINATION share/bash-completion/completions RENAME lwimport)
endif()

# The manual page: help2man turns `lwimport --help` into its options, exit
# status, outputs and signals, and adds the sections of packaging/lwimport.h2m,
# so the page always says what --help says.
find_program(LW_HELP2MAN help2man)
if(NOT WIN32 AND LW_HELP2MAN)
  # help2man names the page after the program it runs: a script named
  # lwimport that passes --help through packaging/help-for-man.sed.
  set(man_page ${CMAKE_BINARY_DIR}/lwimport.1)
  set(man_help ${CMAKE_BINARY_DIR}/man-help/lwimport)
  file(GENERATE OUTPUT ${man_help}
       CONTENT "#!/bin/sh\n\"$<TARGET_FILE:lwimport>\" \"$@\" | sed -f \"${CMAKE_SOURCE_DIR}/packaging/help-for-man.sed\"\n"
       FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  add_custom_command(
    OUTPUT ${man_page}
    COMMAND ${LW_HELP2MAN} --no-info --section=1 --version-string=${PROJECT_VERSION}
            "--name=import LightWave objects and scenes, dump them or export them to glTF"
            --include=${CMAKE_SOURCE_DIR}/packaging/lwimport.h2m --output=${man_page} ${man_help}
    DEPENDS lwimport ${man_help} ${CMAKE_SOURCE_DIR}/packaging/lwimport.h2m
            ${CMAKE_SOURCE_DIR}/packaging/help-for-man.sed
    COMMENT "Manual page lwimport.1" VERBATIM)
  add_custom_target(man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION share/man/man1)
elseif(NOT WIN32)
  message(STATUS "Manual page not built or installed: needs help2man")
endif()

# The mingw runtime DLLs the programs and DLLs import, found in the cross
# compiler's folders; the DLLs Windows itself has stay unresolved and are
# not shipped.  With the static runtime of the toolchain file the list is
# empty, and the archive's test under wine shows that nothing is missing.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(gcc_dir "${libgcc}" DIRECTORY)
  find_program(LW_OBJDUMP NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objdump objdump)
  set(runtime_dirs "${gcc_dir}" "${CMAKE_FIND_ROOT_PATH}/lib" "${CMAKE_FIND_ROOT_PATH}/bin")
  install(CODE "
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_PLATFORM windows+pe)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_TOOL objdump)
    set(CMAKE_GET_RUNTIME_DEPENDENCIES_COMMAND \"${LW_OBJDUMP}\")
    file(GET_RUNTIME_DEPENDENCIES
         EXECUTABLES \"$<TARGET_FILE:lwimport>\"
         LIBRARIES \"$<TARGET_FILE:imp_lw>\" \"$<TARGET_FILE:kelvra_host>\"
         RESOLVED_DEPENDENCIES_VAR mingw_dlls UNRESOLVED_DEPENDENCIES_VAR windows_dlls
         PRE_EXCLUDE_REGEXES \"^libkelvra_host[.]dll$\" \"^imp_lw[.]dll$\"
         DIRECTORIES ${runtime_dirs})
    foreach(dll IN LISTS mingw_dlls)
      file(INSTALL \"\${dll}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${LW_PLUGIN_DIR}\")
    endforeach()")
endif()

# Packages.
set(CPACK_PACKAGE_NAME ${LW_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "imp_lw")
set(CPACK_PACKAGE_CONTACT "imp_lw developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "LightWave 5 object and scene importer: database dump and glTF export")
set(CPACK_PACKAGE_DESCRIPTION
    "lwimport loads the imp_lw import plug-in as a host application does, imports LightWave 5 \
object (LWOB) and scene (LWSC) files into an in-memory scene database, and writes it as JSON, \
as a log of the plug-in's calls, or as glTF 2.0 with a viewer page for the result.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${LW_PACKAGE}-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
  # The Depends field: dpkg-shlibdeps over what the programs and libraries
  # link (the C++ runtime, and the export's SDL2_image and GLU).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
