// The scene toolkit as a plug-in sees it.  Attribute calls take a target,
// then groups of a token and its values, and end with 0; they are typed
// lists (kv_args.h) checked by the toolkit against each attribute's grammar.
// Every list call returns 1 when the toolkit accepted it and 0 otherwise.
#pragma once

#include "host/kv_args.h"
#include "host/kv_types.h"

#include <stddef.h>
#include <stdio.h>

extern "C" {

// Memory.  Kv_Alloc_Memory (kind, clear, size): clear != 0 zero-fills.
KV_API void* Kv_Alloc_Memory(int32_t kind, int32_t clear, size_t size);
KV_API void* Kv_Realloc_Memory(int32_t kind, void* block, size_t size);
KV_API void Kv_Free_Memory(void* block);

KV_API Kv_Token Kv_Inquire_Token(const char* word);

// Host settings and files.
KV_API void Kv_Inquire_Environment(const char* name, char** out);
KV_API void Kv_Convert_Pathname(char* path);
KV_API void Kv_File_Exists(const char* path, int32_t* out);
// Looks for file_name along the search path named by path_name; on success
// opens it with mode, writes the full path (at most out_size bytes with its
// terminator) and returns the stream.
KV_API FILE* Kv_Search_And_Open_File(const char* file_name, const char* mode, int32_t flags,
                                     const char* path_name, char* found_path, size_t out_size);
KV_API void Kv_Fclose_File(FILE* stream);
// Writes the name without its directories into out (at most 256 bytes).
KV_API void Kv_ExtractBaseFileName(const char* path, char* out, int32_t flags);
KV_API void Kv_Determine_Image_File_Type(const char* file_name, int32_t* out);

KV_API void Kv_RegisterClassStorage(uint32_t class_id, int32_t a, int32_t b);
KV_API void Kv_RegisterClassStorageAux(int32_t a);

// Matrix and vector helpers: matrices element [r][c] at 4r + c; output may
// alias input.
KV_API void Kv_Matrix_Identity(float* m);
KV_API void Kv_Matrix_Multiply(int32_t mode, const float* a, const float* b, float* out);
KV_API void Kv_Vector_Transform(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f,
                                const float* v, const float* m, float* out);
KV_API void Kv_Vector_Normalize(float* v);
KV_API void Kv_Vector_Scale(const float* v, float s, float* out);
KV_API void Kv_Vector_Add(const float* a, const float* b, float* out);
KV_API float Kv_Vector_Direction(const float* a, const float* b, float* out);
KV_API void Kv_Vector_Reflect(float* v);
// Corners of the world-space bounding box of everything under "world"; when
// there is none, c1.x has the bits 0xff7fffff and c2.x 0x7f7fffff.
KV_API void Kv_Compute_Worldspace_Extents(float* c1, float* c2, int32_t flags);

} // extern "C"

// Kv_Report_Error (severity, code name, function name, arguments..., 0)
KV_LIST_CALL(Kv_Report_Error)

// Objects and primitives.
KV_LIST_CALL(Kv_Object_Define)
KV_LIST_CALL(Kv_Object_End)
KV_LIST_CALL(Kv_Primitive)
KV_LIST_CALL(Kv_Surfacelink)
KV_LIST_CALL(Kv_Manipulate_IndexedPolygons)
KV_LIST_CALL(Kv_Inquire_Object)

// Nodes, instances and the hierarchy.
KV_LIST_CALL(Kv_Add_Empty_Node)
KV_LIST_CALL(Kv_Add_Instance)
KV_LIST_CALL(Kv_Attach)
KV_LIST_CALL(Kv_Detach)
KV_LIST_CALL(Kv_Remove)
KV_LIST_CALL(Kv_Instance)
KV_LIST_CALL(Kv_Inquire_Instance)
KV_LIST_CALL(Kv_Transform)
KV_LIST_CALL(Kv_Matrix_Append_Transform)
KV_LIST_CALL(Kv_AnimController)

// Surfaces and textures.
KV_LIST_CALL(Kv_Surface)
KV_LIST_CALL(Kv_Inquire_Surface)
KV_LIST_CALL(Kv_Texture)
KV_LIST_CALL(Kv_TxtrParam)
KV_LIST_CALL(Kv_Inquire_TxtrParam)

// Lights, camera and the scene environment.
KV_LIST_CALL(Kv_Light)
KV_LIST_CALL(Kv_Camera)
KV_LIST_CALL(Kv_Option)
KV_LIST_CALL(Kv_Background)
KV_LIST_CALL(Kv_Animation)
KV_LIST_CALL(Kv_Inquire_Animation)
