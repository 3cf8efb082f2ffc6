// The one exported function of the plug-in: the host sends every command
// through it as two parallel lists of command words and value slots.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define LW_PLUGIN_EXPORT __declspec(dllexport)
#else
#define LW_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

// keywords ends at the first null or empty word; values[i] is the value of
// keywords[i]: a string, a window handle or an integer widened to a pointer.
extern "C" LW_PLUGIN_EXPORT void Kelvra_Plugin_EntryPoint(const char* const* keywords,
                                                          void* const* values, int32_t* result,
                                                          void* extra);

// The same signature, for hosts that look the function up by name.
typedef void (*LW_Entry_Point_Function)(const char* const* keywords, void* const* values,
                                        int32_t* result, void* extra);
