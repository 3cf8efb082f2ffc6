// Every file the plug-in opens goes through here.  On Windows this is
// fopen (Windows matches names itself).  On POSIX '\' also separates
// directories and, when the exact path does not exist, each component is
// matched as Windows matches names (names/windows_names.h): any case,
// trailing spaces and dots ignored, a Windows-1252 name finds its UTF-8
// spelling.  Only a regular file is opened: a named pipe, a device or a
// directory fails at once (errno EISDIR for a directory, ENODEV for the
// rest) and never blocks the run.
#pragma once

#include <cstdio>

FILE* lw_fopen(const char* path, const char* mode);
// True when the path names an existing file or directory (same rules).
[[nodiscard]] bool lw_path_exists(const char* path);
// Creates one directory level (same rules for the directories above it);
// false when it cannot be created.
[[nodiscard]] bool lw_make_directory(const char* path);
