// lwimport's glTF export option: -o OUT.glb or -o OUT.gltf, and
// --export-images-anywhere, which lets the export take an image the scene
// names from outside the scene's folder, the content folder and the search
// path.
#pragma once

#include <string>
#include <vector>

struct Export_Request {
  bool wanted = false;
  std::string target;  // OUT.glb or OUT.gltf as given, or the folder
  bool folder = false; // -o DIR/: each FILE goes to DIR/NAME.glb
  bool images_anywhere = false;
};

// Where FILE is exported: the target, or FOLDER/STEM.glb for a folder.
std::string export_target(const Export_Request& request, const std::string& input);
// True for a .gltf target, which has side files.
bool export_has_side_files(const std::string& target);
// The buffer written beside a .gltf target (TARGET_STEM.bin).
std::string export_buffer_path(const std::string& target);

// Takes the export's arguments out of argv, leaving the others in order for
// the command line parser; false with a message for a usage error.
bool take_export_options(int& argc, char** argv, Export_Request& request, std::string& error);

// The lines --help adds for the export.
const char* export_help_text();

// How the export is steered, and how it ended.
struct Export_Outcome {
  bool (*stop)() = nullptr;                     // asked often; true stops it
  void (*progress)(const char*, int) = nullptr; // phase and percent
  bool ok = false;                              // written whole, to be committed
  bool stopped = false;                         // stop answered true
  std::string error;                            // why it failed
  std::vector<std::string> images_read;         // the image files it read
};

// Exports the database after a successful run to `write_to` (a temporary
// file the caller renames to the target); the files beside a .gltf are
// named after the target and written beside write_to.  Warnings go to
// stderr, one a line, through terminal_note.
void run_export(const Export_Request& request, const std::string& write_to,
                const std::string& input_file, const std::string& content_dir,
                const std::string& search_path, Export_Outcome& outcome);
