// The file formats lwimport reads through the plug-in, as `lwimport
// --version` lists them, one line each.  A reader that learns a new format
// adds its line here.
#pragma once

#include <string_view>

constexpr std::string_view kReadFormats[] = {
    "LWOB objects (LightWave 5)",
    "LWO2 objects (LightWave 6 to 2020)",
    "LWO3 objects (LightWave 2018 and later)",
    "LWSC 1 scenes (LightWave 5)",
    "LWSC 2 to 5 scenes (LightWave 5.6 to 2020)",
};
