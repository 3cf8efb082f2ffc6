# Checks that the include arrows of the source tree run one way.  Each folder
# below may include itself, host/ (the interface declarations) and what its
# row allows; a file included without a folder is a neighbour and always
# allowed.  The plug-in's readers stack as
#   common <- surface <- object <- lwo2 <- scene <- convert <- frame
# our host (toolkit/) never includes the plug-in, and the command line (app/)
# sits on the host's control header, the database view and the export.
# docs/layout.md carries the same table.
# Usage: cmake -DSOURCE_DIR=<repo> -P cmake/layers.cmake

# folder | what it may include besides itself and host/ (","-separated)
set(rows
  "plugin/common|names,envelope"
  "plugin/surface|names,envelope,plugin/common"
  "plugin/object|names,envelope,plugin/common,plugin/surface"
  "plugin/lwo2|names,envelope,plugin/common,plugin/surface,plugin/object"
  "plugin/scene|names,envelope,plugin/common,plugin/surface,plugin/object,plugin/lwo2"
  "plugin/convert|names,envelope,plugin/common,plugin/surface,plugin/object,plugin/lwo2,plugin/scene"
  "plugin/frame|names,envelope,plugin/common,plugin/surface,plugin/object,plugin/lwo2,plugin/scene,plugin/convert,winlite"
  "envelope|"
  "toolkit|"
  "toolkit/core|toolkit/host_control.h"
  "toolkit/db|toolkit/core"
  "toolkit/geometry|toolkit/core,toolkit/db"
  "toolkit/io|names,winlite,toolkit/host_control.h,toolkit/core,toolkit/db"
  "toolkit/calls|toolkit/host_control.h,toolkit/core,toolkit/db,toolkit/geometry,toolkit/io"
  "toolkit/export|envelope,toolkit/core,toolkit/db,toolkit/geometry"
  "app|names,toolkit/host_control.h,toolkit/db,toolkit/export")

cmake_policy(SET CMP0007 NEW)
set(failures 0)
foreach(row ${rows})
  string(REGEX REPLACE "[|,]" ";" parts "${row}")
  list(GET parts 0 folder)
  list(SUBLIST parts 1 -1 allowed)
  list(REMOVE_ITEM allowed "")
  list(APPEND allowed host ${folder})
  # toolkit/ alone is its control header, not the folders below it.
  if(folder STREQUAL "toolkit")
    file(GLOB sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  else()
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp"
         "${SOURCE_DIR}/${folder}/*.c")
  endif()
  foreach(source ${sources})
    file(STRINGS "${source}" includes REGEX "^#include \"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" target "${line}")
      set(ok FALSE)
      if(NOT target MATCHES "/")
        set(ok TRUE)
      else()
        foreach(prefix ${allowed})
          # A folder matches as a whole path part, a file only as itself; the
          # toolkit/ row is its own files, not the folders below it.
          string(FIND "${target}" "${prefix}/" at)
          if(target STREQUAL prefix)
            set(ok TRUE)
          elseif(at EQUAL 0 AND NOT (prefix STREQUAL "toolkit" AND target MATCHES "^toolkit/.*/"))
            set(ok TRUE)
          endif()
        endforeach()
      endif()
      if(NOT ok)
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        message("${name} includes ${target}, which ${folder}/ may not include")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) against the layers")
endif()
message("include layers: every arrow runs one way")
