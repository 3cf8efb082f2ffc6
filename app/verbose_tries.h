// The object files of a scene as the plug-in searched for them: with
// --verbose each path tried is listed; always, the files opened are kept
// (no output may overwrite them) and an object taken from the working
// directory rather than from beside the scene is named in a note.  Each
// read error the plug-in meets is named with its file and byte offset on a
// line of its own.
#pragma once

#include <string>
#include <vector>

void object_files_start(bool verbose, const std::string& scene_file);
void object_files_stop();
// The paths the plug-in opened, as it formed them.
const std::vector<std::string>& object_files_opened();
// Prints the notes of objects taken from the working directory, one each.
void object_files_notes();
