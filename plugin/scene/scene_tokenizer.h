// The LightWave scene text under every keyword handler: lines read in
// 8192-byte blocks, whitespace-separated tokens, the keyword table, number
// tokens, "(envelope)" in place of a number, and the syntax messages.
#pragma once

#include "plugin/common/limits.h"
#include "plugin/common/reader_record.h"

#include <cstdint>

// Keyword ids; the table lists "(envelope)" (21) first.
enum LWS_Keyword : int16_t {
  LWS_KW_NONE = -1,
  LWS_KW_AdaptiveSampling = 0,
  LWS_KW_AdaptiveThreshold,
  LWS_KW_AddBone,
  LWS_KW_AddLight,
  LWS_KW_AddNullObject,
  LWS_KW_AmbientColor,
  LWS_KW_AmbIntensity,
  LWS_KW_AnimatedDither,
  LWS_KW_Antialiasing,
  LWS_KW_BackdropColor,
  LWS_KW_BGImage, // 10
  LWS_KW_BlurLength,
  LWS_KW_CameraMotion,
  LWS_KW_ConeAngle,
  LWS_KW_CustomSize,
  LWS_KW_DepthOfField,
  LWS_KW_DitherIntensity,
  LWS_KW_EdgeAngle,
  LWS_KW_EnableLensFlare,
  LWS_KW_EnableShadowMaps,
  LWS_KW_EndBehavior, // 20
  LWS_KW_Envelope,    // "(envelope)"
  LWS_KW_Falloff,
  LWS_KW_FieldRendering,
  LWS_KW_FilmSize,
  LWS_KW_FilterType,
  LWS_KW_FirstFrame,
  LWS_KW_FogEffect,
  LWS_KW_FogType,
  LWS_KW_FramesPerSecond,
  LWS_KW_FrameStep, // 30
  LWS_KW_GridSize,
  LWS_KW_GroundColor,
  LWS_KW_LastFrame,
  LWS_KW_LayoutGrid,
  LWS_KW_LensFlare,
  LWS_KW_Letterbox,
  LWS_KW_LgtIntensity,
  LWS_KW_LightColor,
  LWS_KW_LightMotion,
  LWS_KW_LightName, // 40
  LWS_KW_LightType,
  LWS_KW_LoadObject,
  LWS_KW_LookAheadFrames,
  LWS_KW_Metamorph,
  LWS_KW_MorphSurfaces,
  LWS_KW_MorphTarget,
  LWS_KW_MotionBlur,
  LWS_KW_NadirColor,
  LWS_KW_ObjDissolve,
  LWS_KW_ObjectMotion, // 50
  LWS_KW_ObjPolygonEdges,
  LWS_KW_Overscan,
  LWS_KW_ParentObject,
  LWS_KW_PathAlignment,
  LWS_KW_PivotPoint,
  LWS_KW_PixelAspectRatio,
  LWS_KW_RayTraceEffects,
  LWS_KW_RenderMode,
  LWS_KW_Resolution,
  LWS_KW_ShadowCasting, // 60
  LWS_KW_ShadowFuzziness,
  LWS_KW_ShadowMapSize,
  LWS_KW_ShadowOptions,
  LWS_KW_ShadowType,
  LWS_KW_ShowBGImage,
  LWS_KW_ShowBones,
  LWS_KW_ShowCamera,
  LWS_KW_ShowFogRadius,
  LWS_KW_ShowLights,
  LWS_KW_ShowMotionPath, // 70
  LWS_KW_ShowObjects,
  LWS_KW_ShowRedraw,
  LWS_KW_ShowSafeAreas,
  LWS_KW_SkyColor,
  LWS_KW_SolidBackdrop,
  LWS_KW_TargetObject,
  LWS_KW_UseConeAngle,
  LWS_KW_ViewAimpoint,
  LWS_KW_ViewDirection,
  LWS_KW_ViewMode, // 80
  LWS_KW_ViewZoomFactor,
  LWS_KW_ZenithColor,
  LWS_KW_ZenithOnly,
  LWS_KW_ZoomFactor,
  // Keywords of LightWave 5 beyond the table above.
  LWS_KW_LightFalloff, // 85
  LWS_KW_LightRange,
  LWS_KW_PolygonSize,
  LWS_KW_NoSpecular,
  LWS_KW_FogMinDist,
  LWS_KW_FogMaxDist,
  LWS_KW_FogColor,
  LWS_KW_BackdropFog,
  LWS_KW_COUNT // 93
};

struct LWS_Keyword_Entry {
  const char* word; // null in the end entry
  int16_t id;
};
// 93 entries in lookup order, then the end entry {nullptr, -1}.
extern const LWS_Keyword_Entry keywords[LWS_KW_COUNT + 1];

// Tokenizer state, one scene read at a time (set up by LW_Read_Scene_File).
// The scene's reader record; its buffer (8192 bytes of toolkit memory, or
// null) is the tokenizer's, read through the byte fetch of every reader.
extern LW_Reader* lws_fp;
extern int8_t lws_eof_reached;
extern char* input_line_buffer; // kSceneLineBytes
extern char* curr_buf_ptr;      // read position in input_line_buffer
extern char* token_buffer;      // kSceneTokenBytes: the current token
extern int32_t line_num;        // non-empty lines after the LWSC line
extern int16_t last_token_read; // keyword id of the keyword being handled

// One non-empty line (CR, LF and CR LF ends; at most length - 2 characters),
// or null at end of file.
char* LWS_Buffered_fgets(char* line, int32_t length, LW_Reader* stream);
// True when curr_buf_ptr is at a token, false at end of file.
bool lw_strip_whitespace();
// 0 at end of file, else the token's length + 1; the token is in
// token_buffer.  Blanks, tabs and line ends delimit it.
int16_t lw_get_next_token();
// As lw_get_next_token, but only a tab or the line end ends the token, so a
// name with spaces is read whole.
int16_t lw_get_name_token();
// Keyword id of token_buffer, or -1.
int16_t lw_lookup_keyword();
// The keyword string of an id, or "(unknown)".
const char* lws_keyword_name(int16_t id);
// Reads tokens until one is a keyword and returns its id; -1 at end of file.
int16_t lws_next_keyword();

// Value readers that compose their own messages (motion and envelope data).
bool lws_get_float(float* out);
bool lws_get_long(int32_t* out);
// The envelope body after "(envelope)": the value of its first key.
bool lws_get_envelope_float(float* out);

// The keyword handlers' value reads: true, or false after a message through
// lw_syntax_err.  "(envelope)" gives its first key's value (integers
// truncated toward zero).
bool lws_read_long(int32_t* out);
bool lws_read_float(float* out);
// lws_read_float that also keeps the keys of an "(envelope)" in `envelope`
// (emptied first; valid only after an envelope with keys was read).
struct LW_Motion;
bool lws_read_float_keeping(float* out, LW_Motion* envelope);
// lws_read_float that also gives the key count of an "(envelope)" (0 for a
// number).
bool lws_read_float_counting(float* out, int32_t* keys);
// lws_read_long keeping the low 16 bits.
bool lws_read_short(int16_t* out);
// Three integers 0..255, each / 255 and limited to 0..1.
bool lws_read_color(float* rgb);

// Float to int32 truncated toward zero; NaN gives 0, values out of range
// the nearest limit (a scene may hold any number).
int32_t lws_truncate_to_int32(double value);

// "<message> Line number = <n>. Last token parsed = '<keyword>'\n" at
// severity 4.
void lw_syntax_err(const char* message);

// Set-up and tear-down by the scene reader: buffers from toolkit memory,
// the first line primed.  lws_tokenizer_begin returns false after reporting an
// allocation failure.
bool lws_tokenizer_begin(LW_Reader* stream);
// Reads the first line (the LWSC line, line 0) with curr_buf_ptr at its start.
void lws_tokenizer_prime();
// Releases the line and token buffers (the read buffer stays).
void lws_tokenizer_release_lines();
// Releases every buffer and clears the end-of-file flag.
void lws_tokenizer_end();
