// The host's import I/O library: run bracket, messages, progress, strings,
// unique names, animation channels and dialog helpers.
#pragma once

#include "host/kv_types.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

extern "C" {

KV_API void Import_IO_Initialize(const char* input_path, Import_IO_Error_Callback callback);
KV_API void Import_IO_Cleanup(void);
KV_API void Import_IO_Abort_Cleanup(void);

KV_API void Import_IO_Report_Error(int32_t severity, const char* text);
// The formatted text of Import_IO_printf; the format is done on the
// plug-in's side so that no C varargs cross the library boundary.
KV_API void Import_IO_Print_Text(const char* text);
KV_API void Import_IO_Display_Info_Text(const char* text);
KV_API int16_t Import_IO_Check_For_Abort(Import_IO_Progress* progress);

KV_API void Import_IO_Copy_String(char** slot, const char* text);
KV_API void Import_IO_String_To_Lower(const char* source, char* destination);
KV_API int16_t Import_IO_Strip_Whitespace(char* text);
// Writes the name without directories into out (at most 256 bytes).
KV_API void Import_IO_ExtractBaseFileName(const char* path, char* out);

// Unique names: out holds at least 256 bytes.
KV_API void Import_IO_MakeNameUnique(Kv_Token kind, const char* name, char* out);
KV_API void Import_IO_MakeAndSaveUniqueName(Kv_Token kind, const char* name, char* out);
KV_API void Import_IO_SaveHandleName(Kv_Token kind, const char* name);
// A replacement name for an entity, or null when there is none.
KV_API const char* Import_IO_TranslateName(Kv_Token kind, const char* name);
KV_API void Import_IO_Set_Root_Imported_Instance_Name(const char* name);
// Makes an instance of object_name, attaches it under the world's root
// instance (kind "instance") or under the object parent_name (kind
// "object") and writes the instance's name into instance_name_out (256).
KV_API void Import_IO_Attach_Object_To_World(const char* name, const char* object_name,
                                             char* instance_name_out, Kv_Token kind,
                                             const char* parent_name);

KV_API int16_t Import_IO_Get_DefaultAnimationChannelPtrs(const char* instance,
                                                         Import_IO_Channel_Record* record);
KV_API int16_t Import_IO_Get_DefaultCameraAnimationChannelPtrs(const char* camera,
                                                               Import_IO_Channel_Record* record);
KV_API void Import_IO_OptimizeTransformationChannels(const char* instance);
KV_API void Import_IO_OptimizeCameraTransformationChannels(const char* camera);

// Dialog helpers; window handles travel as plain pointers.
KV_API void Import_IO_Center_Window(void* parent, void* dialog);
KV_API void Import_IO_DisplayHelpTopic(void* dialog, const char* directory, const char* help_file,
                                       const char* topic);
KV_API void Import_IO_Float_To_Dialog(void* dialog, int32_t control, float value);
KV_API int16_t Import_IO_Check_Smoothing_Angle(void* dialog, int32_t control, float* out);

} // extern "C"

#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline void
Import_IO_printf(const char* format, ...) {
  char small[512];
  va_list ap;
  va_start(ap, format);
  int n = vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0)
    return;
  if (static_cast<size_t>(n) < sizeof small) {
    Import_IO_Print_Text(small);
    return;
  }
  char* big = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
  if (!big)
    return;
  va_start(ap, format);
  vsnprintf(big, static_cast<size_t>(n) + 1, format, ap);
  va_end(ap);
  Import_IO_Print_Text(big);
  free(big);
}
