// Opening a file the host reads: only a regular file is opened, so a named
// pipe, a device or a directory never blocks the run or is read as data;
// every file opened is listed for the host program (Kl_Host_Files_Read).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace kl {

// fopen for reading; null with errno set when path cannot be opened, with
// errno EISDIR for a directory and ENODEV for anything else that is not a
// regular file.
std::FILE* open_regular(const char* path, const char* mode);

// The files opened through open_regular since the last reset, in order.
const std::vector<std::string>& files_read();
void files_read_reset();

} // namespace kl
