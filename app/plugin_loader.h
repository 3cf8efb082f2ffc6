// Loading the plug-in as a host application does: by path, at run time,
// finding its one exported function by name.
#pragma once

#include <cstdint>
#include <string>

typedef void (*Plugin_Entry)(const char* const* keywords, void* const* values, int32_t* result,
                             void* extra);

// The plug-in file beside the running program (a build folder, the Windows
// archive) or, when there is none, in the installed plug-in folder relative
// to the program's real path.
std::string default_plugin_path();
// The same for another module of lwimport's (file is its file name).
std::string installed_module_path(const char* file);
// The directory of path with a trailing separator ("./" for a bare name).
std::string directory_of(const std::string& path);
// dir with a trailing separator added when it has none.
std::string with_trailing_separator(const std::string& dir);

// Loads the library and looks up Kelvra_Plugin_EntryPoint; null with a
// message in error when either fails.
Plugin_Entry load_plugin(const std::string& path, std::string& error);
// Loads the library and looks up entry_name; null with a message in error
// (naming the library as `what`, e.g. "the plug-in") when either fails.
// Binding::lazy binds each function of the library and of what it loads at
// its first call (on Linux; a module of this build, whose every symbol is
// there), so that the functions never called cost nothing.
enum class Binding { now, lazy };
void* load_module_entry(const std::string& path, const char* entry_name, const char* what,
                        std::string& error, Binding binding);
