# nlohmann-json for the cross build: an include directory in the build tree
# that holds only a link to the host's /usr/include/nlohmann, so the cross
# compiler never sees the host's C library headers.
if(NOT TARGET nlohmann_json::nlohmann_json)
  set(_lw_json_include "${CMAKE_BINARY_DIR}/mingw-include")
  if(NOT EXISTS "${_lw_json_include}/nlohmann/json.hpp")
    file(MAKE_DIRECTORY "${_lw_json_include}")
    file(CREATE_LINK /usr/include/nlohmann "${_lw_json_include}/nlohmann" SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${_lw_json_include}")
  unset(_lw_json_include)
endif()
set(nlohmann_json_FOUND TRUE)
