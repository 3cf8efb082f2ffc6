// The glTF export as a module of its own, loaded by lwimport only when it
// exports: its libraries (tinygltf, SDL2_image, libpng, libjpeg, GLU and
// what they pull in) are then not loaded by every other run.  The call
// crosses the module's edge as a plain record of C types.
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define LW_EXPORT_MODULE_API extern "C" __declspec(dllexport)
#else
#define LW_EXPORT_MODULE_API extern "C" __attribute__((visibility("default")))
#endif

#if defined(_WIN32)
constexpr const char* kExportModuleFile = "lwimport_export.dll";
#else
constexpr const char* kExportModuleFile = "lwimport_export.so";
#endif
constexpr const char* kExportModuleEntry = "Lwimport_Export_Run";

struct Lwimport_Export_Call {
  uint32_t size;           // sizeof(Lwimport_Export_Call) of the caller, checked by the module
  const char* target;      // OUT.glb or OUT.gltf as the user named it
  const char* write_to;    // the temporary file written in its place
  const char* input_file;  // FILE, whose folder is searched for images
  const char* content_dir; // may be empty
  const char* search_path; // folders separated by ':' (';' on Windows), may be empty
  int32_t images_anywhere;
  int32_t (*stop)();                                    // may be null; nonzero stops the export
  void (*progress)(const char* phase, int32_t percent); // may be null
  void* user;                                           // passed to the three calls below
  void (*warning)(void* user, const char* line);
  void (*error)(void* user, const char* text); // why it failed, once at most
  void (*image_read)(void* user, const char* path);
  int32_t ok;      // out: written whole, to be committed
  int32_t stopped; // out: stop answered nonzero
};

typedef void (*Lwimport_Export_Entry)(Lwimport_Export_Call* call);
