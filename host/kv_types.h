// Plain types shared by the scene toolkit, the import I/O library and every
// plug-in that talks to them.
#pragma once

#include <stdint.h>

#if defined(_WIN32)
#if defined(KV_BUILDING_HOST)
#define KV_API __declspec(dllexport)
#else
#define KV_API __declspec(dllimport)
#endif
#else
#define KV_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// A toolkit word ("color", "instance", ...) as the toolkit knows it.  A
// distinct type, so an attribute list can tell a token from an integer.
typedef struct Kv_Token {
  int32_t id;
} Kv_Token;

// 4x4 float matrix, element [r][c] at index 4r + c, translation in 12..14.
typedef float Kv_Matrix[16];
typedef float Kv_Vector[3];

// The local-axes record of an instance: a matrix whose elements 12..14 are
// the axes' origin (the pivot), a float, and three flags; the second flag
// marks the origin as in use.
typedef struct Kv_LocalAxes {
  float matrix[16];
  float scale;
  int16_t flags[3];
} Kv_LocalAxes;

// Error record handed to the callback of a run.
typedef struct Import_IO_Error {
  int32_t severity;
  int32_t code;
  const char* message;
} Import_IO_Error;

typedef void (*Import_IO_Error_Callback)(Import_IO_Error* error);

// Progress record polled with Import_IO_Check_For_Abort.
typedef struct Import_IO_Progress {
  int16_t size; // always 20
  int32_t bytes_read;
  int32_t total_bytes;
  int32_t meshes_output;
  int32_t polygons_read;
} Import_IO_Progress;

// Channel handles of an instance or camera, pointer-sized slots from 0.
enum { IMPORT_IO_CHANNEL_SLOTS = 32 };
typedef struct Import_IO_Channel_Record {
  void* slot[IMPORT_IO_CHANNEL_SLOTS];
} Import_IO_Channel_Record;

// One element of a typed attribute list.
typedef enum Kv_Arg_Kind {
  KV_ARG_TOKEN = 1,  // Kv_Token by value
  KV_ARG_INT,        // integer by value (16- and 32-bit widen to this)
  KV_ARG_FLOAT,      // floating value by value
  KV_ARG_STRING,     // const char*, may be null
  KV_ARG_FLOAT_PTR,  // float*, values read or written by the call
  KV_ARG_INT_PTR,    // int32_t*
  KV_ARG_TOKEN_PTR,  // Kv_Token*
  KV_ARG_STRING_PTR, // char** (string arrays, or a slot for a string)
  KV_ARG_POINTER,    // any other pointer (handles, records)
  KV_ARG_NULL        // a literal null pointer
} Kv_Arg_Kind;

typedef struct Kv_Arg {
  int32_t kind;
  union {
    Kv_Token token;
    int32_t i;
    double f;
    const char* s;
    float* fp;
    int32_t* ip;
    Kv_Token* tp;
    char** sp;
    void* p;
  } v;
} Kv_Arg;

#ifdef __cplusplus
}

inline bool operator==(Kv_Token a, Kv_Token b) { return a.id == b.id; }
inline bool operator!=(Kv_Token a, Kv_Token b) { return a.id != b.id; }
#endif
