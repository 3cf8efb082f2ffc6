# The version of the host's nlohmann-json, for the cross build.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
