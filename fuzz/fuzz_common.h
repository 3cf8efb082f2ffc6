// Shared set-up of the fuzz targets: the input is read from memory through
// the plug-in's reader record (files only for what the run opens itself:
// a scene's objects, the export's images), the host is reset before every
// run so runs never leak into each other, and the plug-in's printed text is
// swallowed.
#pragma once

#include "toolkit/host_control.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzz {

// A private scratch directory for this process.
const std::string& scratch_dir();
// Writes the bytes to scratch_dir()/name and returns the path.
std::string write_file(const std::string& name, const uint8_t* data, size_t size);
// Host in its start state, text swallowed, no log.
void reset_host();
// Runs the converter on path through the plug-in's entry point; returns
// the result slot.
int32_t run_converter(const std::string& path);
// The same run on the bytes in memory, named path (nothing is opened for
// them; a scene's objects are still looked for beside path).
int32_t run_converter_on(const std::string& path, const uint8_t* data, size_t size);
// The database must keep its invariants (tests/support/db_check.h); a
// broken one is printed and ends the process as a finding.
void check_database();

} // namespace fuzz
