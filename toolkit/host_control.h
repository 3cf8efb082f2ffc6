// What a host application (lwimport, the tests) uses to set up and read our
// scene database.  Plug-ins never include this header.
#pragma once

#include "host/kv_types.h"

#include <stddef.h>

extern "C" {

// Empties the database back to its start state ("world" and
// "defaultambient" only), closes an open run without rollback and clears
// every setting below except the outputs (call log, text and progress sinks).
// Blocks the plug-in still holds stay live.
KV_API void Kl_Host_Reset(void);

// Host settings the plug-in can ask for (Kv_Inquire_Environment); a null
// value removes the setting.  KL_WORKING_DIR is one of them.
KV_API void Kl_Host_Set_Environment(const char* name, const char* value);
// Directories of a named search path (Kv_Search_And_Open_File), separated
// by the platform's list separator (':' on POSIX, ';' on Windows).
KV_API void Kl_Host_Set_Search_Path(const char* path_name, const char* directories);

// A translation Import_IO_TranslateName gives for the name `from` of an
// entity kind ("surface", ...); a null `to` removes it.  None by default.
KV_API void Kl_Host_Set_Translation(const char* kind, const char* from, const char* to);

// 0: the host answers Kv_Inquire_Token with 0 for the words of the scene
// and surface extensions (docs/scene-extensions.md), as a host without them
// does; 1 (the default, and after a reset): it knows them.
KV_API void Kl_Host_Set_Extensions(int32_t known);

// Where the call log goes; null stops it.  Returns 0 when the file cannot
// be opened, or, when a log is closed, when any write, flush or close of
// it failed (Kl_Host_Write_Failure says why).
KV_API int32_t Kl_Host_Set_Call_Log(const char* path);
// Where printed text and worded toolkit errors go (default stdout); null
// restores stdout.  The callback, when set, gets every text as well.
typedef void (*Kl_Host_Text_Sink)(const char* text, void* user);
KV_API void Kl_Host_Set_Text_Sink(Kl_Host_Text_Sink sink, void* user);
// Progress lines (Import_IO_Display_Info_Text) and progress polls.
typedef void (*Kl_Host_Progress_Sink)(const char* info_text, const Import_IO_Progress* progress,
                                      void* user);
KV_API void Kl_Host_Set_Progress_Sink(Kl_Host_Progress_Sink sink, void* user);

// Object file searches of a scene as the plug-in tells them (the extension
// word "objectfile", docs/scene-extensions.md), one call per search when it
// ends: the name the scene wrote, then each try in order.  A try with a
// search_path asked that search path for `path` (a file part); the last try
// has opened 1 when the file was found.  These records are not in the call
// log and change nothing in the database.
typedef struct Kl_Object_File_Try {
  const char* path;
  const char* search_path; // null: a path the plug-in opened itself
  int32_t opened;
} Kl_Object_File_Try;
typedef void (*Kl_Host_Object_File_Sink)(const char* object_name, const Kl_Object_File_Try* tries,
                                         int32_t count, void* user);
KV_API void Kl_Host_Set_Object_File_Sink(Kl_Host_Object_File_Sink sink, void* user);

// The file and the byte offset of each read error the plug-in meets (the
// extension word "readerror", docs/scene-extensions.md), one call per error
// right after its message, when set.  Not in the call log; nothing in the
// database.
typedef void (*Kl_Host_Read_Error_Sink)(const char* path, int32_t offset, void* user);
KV_API void Kl_Host_Set_Read_Error_Sink(Kl_Host_Read_Error_Sink sink, void* user);

// Abort polls answer "stop" from the n-th poll of a run on (0: never).
KV_API void Kl_Host_Set_Abort_After(int32_t n);
// The next abort poll answers "stop" (a user's stop request).
KV_API void Kl_Host_Request_Abort(void);
// 1 when an abort poll of the last run answered "stop".
KV_API int32_t Kl_Host_Stop_Answered(void);
// The n-th toolkit allocation from now fails (0: none fails).
KV_API void Kl_Host_Set_Fail_Alloc(int32_t n);
// Allocations made since the last reset of the counter.
KV_API int32_t Kl_Host_Alloc_Count(void);
KV_API void Kl_Host_Reset_Alloc_Count(void);
// Blocks handed out by Kv_Alloc_Memory / Import_IO_Copy_String and not yet freed.
KV_API int32_t Kl_Host_Live_Blocks(void);

// Errors (severity 4 and 5) and warnings (severity 3) reported through
// Import_IO_Report_Error and Kv_Report_Error since the last reset.
KV_API void Kl_Host_Reported_Counts(int32_t* errors, int32_t* warnings);
// Worded file-open errors end with the system's reason ("Permission
// denied", "Is a directory") when on; off by default.
KV_API void Kl_Host_Set_Error_Reasons(int32_t on);

// The whole database as JSON text; the string stays valid until the next
// call of this function.
KV_API const char* Kl_Host_Dump_Json(void);
// Writes the dump to a file; returns 0 when it cannot be written, or when a
// stop request (Kl_Host_Request_Abort) comes while it is written.
KV_API int32_t Kl_Host_Write_Dump(const char* path);
// The system's reason ("No space left on device") for the failure of the
// last Kl_Host_Write_Dump or Kl_Host_Set_Call_Log; empty when that call did
// not fail on a write (a stopped dump has none).
KV_API const char* Kl_Host_Write_Failure(void);
// The files the host opened for reading for the plug-in (its searches,
// the image-type check) since the last reset, in order, as opened.
KV_API int32_t Kl_Host_Files_Read_Count(void);
KV_API const char* Kl_Host_File_Read(int32_t i);

// The existing file or folder a name opens the way the plug-in opens names
// (either slash, and on a system that keeps case each missing component
// matched as Windows matches names); 0 when there is none or it does not
// fit in out_size bytes.
KV_API int32_t Kl_Host_Find_File(const char* name, char* out, size_t out_size);

// A short human summary ("3 objects, 4 instances, ...").
KV_API const char* Kl_Host_Summary(void);

} // extern "C"
