// Output files that never destroy anything: each target is written to a
// temporary file in its own folder and renamed over the target only when it
// is complete.  A failed or interrupted run leaves every target as it was.
//
//   output_check_distinct  refuses an output naming an input or another output
//   output_reserve         creates the temporary file at once (so an unwritable
//                          place fails before any work) and lists it for clean-up
//   output_temp_path       where the writer writes, by path
//   output_commit          renames the finished temporary file over the target
//   output_discard         removes the temporary file; the target is untouched
//   output_discard_all_from_signal  the same for every reserved target, using
//                          only calls that are safe in a signal handler
//
// A target with files beside it (a .gltf with its .bin and images) is
// reserved with side files: its writer writes into a temporary folder beside
// the target, and the commit moves the side files, then the target, out of it.
#pragma once

#include <string>
#include <vector>

// A reserved target's number; -1 for none.
using Output_Slot = int;

// The identity of an existing file: device and inode, or the volume serial
// number and file index on Windows.  False when the file cannot be seen.
bool file_identity(const std::string& path, unsigned long long (&id)[2]);

// False, with a message in error, when an output names one of the inputs or
// another output: by identity of the existing file (device and inode; the
// file id on Windows), else by normalised absolute path.
bool output_check_distinct(const std::vector<std::string>& inputs,
                           const std::vector<std::string>& outputs, std::string& error);

// False, with a message in error, when an output (or a side file) is one
// of the files the run read, by identity or by normalised path.
bool output_check_not_read(const std::vector<std::string>& outputs,
                           const std::vector<std::string>& read, std::string& error);

// Where the side files written so far into a slot's temporary folder go
// at the commit.
std::vector<std::string> output_side_files(Output_Slot slot);

// Creates an empty temporary file beside path (beside the file it points
// to, for a symbolic link).  A target that exists and cannot be written
// (read-only) is refused with the system's reason; so is a folder.  -1, with "PATH: reason" in
// error (the system's reason), when that folder cannot be written.
Output_Slot output_reserve(const std::string& path, std::string& error);
// The same for a target written together with side files: output_temp_path
// is then the target's name inside a new temporary folder (.NAME.XXXXXX
// beside the target), where the writer also puts the side files.
Output_Slot output_reserve_with_side_files(const std::string& path, std::string& error);

// The temporary file of a reserved slot.
const char* output_temp_path(Output_Slot slot);

// Renames the temporary file, written and closed by its writer, over the
// target; with side files, each of them first, beside the target.  On
// failure the temporary files are removed and error says why.
bool output_commit(Output_Slot slot, std::string& error);

// Removes the temporary file (and folder) of the slot (no effect once committed).
void output_discard(Output_Slot slot);
void output_discard_all();
// Async-signal-safe: unlink only.
void output_discard_all_from_signal();
