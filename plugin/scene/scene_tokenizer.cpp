// Lines, tokens, keywords and number values of a LightWave scene file.
#include "plugin/scene/scene_tokenizer.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/buffered_reader.h"
#include "plugin/common/report.h"
#include "plugin/scene/scene_motion.h"
#include "plugin/scene/scene_params.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

const LWS_Keyword_Entry keywords[LWS_KW_COUNT + 1] = {
    {"(envelope)", LWS_KW_Envelope},
    {"AdaptiveSampling", LWS_KW_AdaptiveSampling},
    {"AdaptiveThreshold", LWS_KW_AdaptiveThreshold},
    {"AddBone", LWS_KW_AddBone},
    {"AddLight", LWS_KW_AddLight},
    {"AddNullObject", LWS_KW_AddNullObject},
    {"AmbientColor", LWS_KW_AmbientColor},
    {"AmbIntensity", LWS_KW_AmbIntensity},
    {"AnimatedDither", LWS_KW_AnimatedDither},
    {"Antialiasing", LWS_KW_Antialiasing},
    {"BackdropColor", LWS_KW_BackdropColor},
    {"BGImage", LWS_KW_BGImage},
    {"BlurLength", LWS_KW_BlurLength},
    {"CameraMotion", LWS_KW_CameraMotion},
    {"ConeAngle", LWS_KW_ConeAngle},
    {"CustomSize", LWS_KW_CustomSize},
    {"DepthOfField", LWS_KW_DepthOfField},
    {"DitherIntensity", LWS_KW_DitherIntensity},
    {"EdgeAngle", LWS_KW_EdgeAngle},
    {"EnableLensFlare", LWS_KW_EnableLensFlare},
    {"EnableShadowMaps", LWS_KW_EnableShadowMaps},
    {"EndBehavior", LWS_KW_EndBehavior},
    {"Falloff", LWS_KW_Falloff},
    {"FieldRendering", LWS_KW_FieldRendering},
    {"FilmSize", LWS_KW_FilmSize},
    {"FilterType", LWS_KW_FilterType},
    {"FirstFrame", LWS_KW_FirstFrame},
    {"FogEffect", LWS_KW_FogEffect},
    {"FogType", LWS_KW_FogType},
    {"FramesPerSecond", LWS_KW_FramesPerSecond},
    {"FrameStep", LWS_KW_FrameStep},
    {"GridSize", LWS_KW_GridSize},
    {"GroundColor", LWS_KW_GroundColor},
    {"LastFrame", LWS_KW_LastFrame},
    {"LayoutGrid", LWS_KW_LayoutGrid},
    {"LensFlare", LWS_KW_LensFlare},
    {"Letterbox", LWS_KW_Letterbox},
    {"LgtIntensity", LWS_KW_LgtIntensity},
    {"LightColor", LWS_KW_LightColor},
    {"LightMotion", LWS_KW_LightMotion},
    {"LightName", LWS_KW_LightName},
    {"LightType", LWS_KW_LightType},
    {"LoadObject", LWS_KW_LoadObject},
    {"LookAheadFrames", LWS_KW_LookAheadFrames},
    {"Metamorph", LWS_KW_Metamorph},
    {"MorphSurfaces", LWS_KW_MorphSurfaces},
    {"MorphTarget", LWS_KW_MorphTarget},
    {"MotionBlur", LWS_KW_MotionBlur},
    {"NadirColor", LWS_KW_NadirColor},
    {"ObjDissolve", LWS_KW_ObjDissolve},
    {"ObjectMotion", LWS_KW_ObjectMotion},
    {"ObjPolygonEdges", LWS_KW_ObjPolygonEdges},
    {"Overscan", LWS_KW_Overscan},
    {"ParentObject", LWS_KW_ParentObject},
    {"PathAlignment", LWS_KW_PathAlignment},
    {"PivotPoint", LWS_KW_PivotPoint},
    {"PixelAspectRatio", LWS_KW_PixelAspectRatio},
    {"RayTraceEffects", LWS_KW_RayTraceEffects},
    {"RenderMode", LWS_KW_RenderMode},
    {"Resolution", LWS_KW_Resolution},
    {"ShadowCasting", LWS_KW_ShadowCasting},
    {"ShadowFuzziness", LWS_KW_ShadowFuzziness},
    {"ShadowMapSize", LWS_KW_ShadowMapSize},
    {"ShadowOptions", LWS_KW_ShadowOptions},
    {"ShadowType", LWS_KW_ShadowType},
    {"ShowBGImage", LWS_KW_ShowBGImage},
    {"ShowBones", LWS_KW_ShowBones},
    {"ShowCamera", LWS_KW_ShowCamera},
    {"ShowFogRadius", LWS_KW_ShowFogRadius},
    {"ShowLights", LWS_KW_ShowLights},
    {"ShowMotionPath", LWS_KW_ShowMotionPath},
    {"ShowObjects", LWS_KW_ShowObjects},
    {"ShowRedraw", LWS_KW_ShowRedraw},
    {"ShowSafeAreas", LWS_KW_ShowSafeAreas},
    {"SkyColor", LWS_KW_SkyColor},
    {"SolidBackdrop", LWS_KW_SolidBackdrop},
    {"TargetObject", LWS_KW_TargetObject},
    {"UseConeAngle", LWS_KW_UseConeAngle},
    {"ViewAimpoint", LWS_KW_ViewAimpoint},
    {"ViewDirection", LWS_KW_ViewDirection},
    {"ViewMode", LWS_KW_ViewMode},
    {"ViewZoomFactor", LWS_KW_ViewZoomFactor},
    {"ZenithColor", LWS_KW_ZenithColor},
    {"ZenithOnly", LWS_KW_ZenithOnly},
    {"ZoomFactor", LWS_KW_ZoomFactor},
    {"LightFalloff", LWS_KW_LightFalloff},
    {"LightRange", LWS_KW_LightRange},
    {"PolygonSize", LWS_KW_PolygonSize},
    {"NoSpecular", LWS_KW_NoSpecular},
    {"FogMinDist", LWS_KW_FogMinDist},
    {"FogMaxDist", LWS_KW_FogMaxDist},
    {"FogColor", LWS_KW_FogColor},
    {"BackdropFog", LWS_KW_BackdropFog},
    {nullptr, LWS_KW_NONE},
};

static_assert(LWS_KW_BGImage == 10 && LWS_KW_EndBehavior == 20 && LWS_KW_Envelope == 21 &&
                  LWS_KW_FrameStep == 30 && LWS_KW_LightName == 40 && LWS_KW_ObjectMotion == 50 &&
                  LWS_KW_ShadowCasting == 60 && LWS_KW_ShowMotionPath == 70 &&
                  LWS_KW_ViewMode == 80 && LWS_KW_ZoomFactor == 84 && LWS_KW_LightFalloff == 85,
              "keyword ids are LightWave's table order");

LW_Reader* lws_fp = nullptr;
int8_t lws_eof_reached = 0;
char* input_line_buffer = nullptr;
char* curr_buf_ptr = nullptr;
char* token_buffer = nullptr;
int32_t line_num = 0;
int16_t last_token_read = LWS_KW_NONE;

namespace {

constexpr const char* kFloatEofText =
    "Expecting a floating point number but premature End-of-file reached instead.";
constexpr const char* kFloatSyntaxText = "Syntax error. Expecting a floating point number.";
constexpr const char* kIntEofText =
    "Expecting an integer but premature End-of-file reached instead.";
constexpr const char* kIntSyntaxText = "Syntax error. Expecting an integer number.";
constexpr const char* kNoEndBehaviorText = "Expecting token 'EndBehavior' after motion curve data";

// Every "(envelope)" may hold further envelopes in place of its numbers;
// nesting deeper than this is refused as a malformed number so that a file
// of repeated "(envelope)" words cannot exhaust the stack.
constexpr int kMaxEnvelopeDepth = 16;
int envelope_depth = 0;

static_assert(kSceneReadBufferBytes == kReadBufferBytes,
              "the scene's read buffer is filled by the byte fetch of every reader");

// An empty line buffer, so a failed line read leaves nothing to re-read.
char empty_line[1] = {0};

bool is_envelope_token() { return std::strcmp(token_buffer, "(envelope)") == 0; }

// Reads the next line into input_line_buffer; false at end of file.
bool next_line() {
  if (!input_line_buffer)
    return false;
  curr_buf_ptr = input_line_buffer;
  if (!LWS_Buffered_fgets(input_line_buffer, kSceneLineBytes, lws_fp)) {
    input_line_buffer[0] = '\0';
    return false;
  }
  input_line_buffer[kSceneLineBytes - 1] = '\0';
  ++line_num;
  return true;
}

// Copies the token at curr_buf_ptr; space_ends selects word or name tokens.
int16_t copy_token(bool space_ends) {
  if (!token_buffer || !lw_strip_whitespace())
    return 0;
  // A token longer than the buffer keeps its first 255 characters; the rest
  // of it is consumed, so it never turns into a token of its own.
  int32_t length = 0;
  for (;;) {
    char c = *curr_buf_ptr;
    if (c == '\0' || c == '\n' || c == '\t' || (space_ends && c == ' '))
      break;
    if (length < kSceneTokenBytes - 1)
      token_buffer[length++] = c;
    ++curr_buf_ptr;
  }
  token_buffer[length] = '\0';
  return static_cast<int16_t>(length + 1);
}

// First character a digit, '-' or 'e', then a float must convert from the
// start of the token (trailing characters are ignored).
bool float_from_token(float* out) {
  char c = token_buffer[0];
  if (!((c >= '0' && c <= '9') || c == '-' || c == 'e'))
    return false;
  char* end = nullptr;
  float value = std::strtof(token_buffer, &end);
  if (end == token_buffer)
    return false;
  *out = value;
  return true;
}

// Warns that the integer token was taken as `value`: it went on past its
// digits (1e30, 0x10, 1.5) or beyond 32 bits.  The token is quoted cut to
// 40 bytes, its control characters shown as '?'.
void warn_integer_read_as(int32_t value, bool beyond) {
  char shown[41];
  size_t n = 0;
  for (; n + 1 < sizeof shown && token_buffer[n]; ++n) {
    const auto c = static_cast<unsigned char>(token_buffer[n]);
    shown[n] = c < 0x20 || c == 0x7F ? '?' : token_buffer[n];
  }
  shown[n] = '\0';
  lw_report(
      3, "The number '%s' on line %d %s; it is read as %ld.\n", shown, static_cast<int>(line_num),
      beyond ? "lies beyond the 32-bit range" : "is not a whole number", static_cast<long>(value));
}

// First character a digit or '-', then a decimal integer must convert from
// the start.  Values beyond 32 bits are held at the nearest limit.  Either
// way the value stays as read and a warning says so.
bool long_from_token(int32_t* out) {
  char c = token_buffer[0];
  if (!((c >= '0' && c <= '9') || c == '-'))
    return false;
  char* end = nullptr;
  errno = 0;
  long long value = std::strtoll(token_buffer, &end, 10);
  if (end == token_buffer)
    return false;
  const bool beyond = value > INT32_MAX || value < INT32_MIN || errno == ERANGE;
  if (value > INT32_MAX)
    value = INT32_MAX;
  if (value < INT32_MIN)
    value = INT32_MIN;
  *out = static_cast<int32_t>(value);
  if (beyond || *end != '\0')
    warn_integer_read_as(*out, beyond);
  return true;
}

// "(envelope)" read by the motion record parser: its first key's value.
bool envelope_value_by_parser(float* out) {
  *out = 0.0f;
  if (envelope_depth >= kMaxEnvelopeDepth)
    return false;
  ++envelope_depth;
  LW_Motion envelope{};
  int16_t ok = lw_parse_envelope_data(&envelope);
  --envelope_depth;
  if (ok && envelope.valid && envelope.key_count > 0 && envelope.keys)
    *out = envelope.keys[0].values[0];
  lw_free_motion_keyframe_data(&envelope);
  return ok;
}

} // namespace

char* LWS_Buffered_fgets(char* line, int32_t length, LW_Reader* stream) {
  if (!line || length < 3 || !lw_reader_has_input(stream) || !stream->buffer)
    return nullptr;
  for (;;) {
    int32_t i = 0;
    bool ended = false;
    while (i < length - 2) {
      const int16_t byte = LW_Buffered_fgetc(stream);
      if (byte < 0) {
        lws_eof_reached = 1;
        if (i == 0)
          return nullptr;
        line[i] = '\0';
        line[length - 1] = '\0';
        return line;
      }
      char c = static_cast<char>(byte);
      if (c == '\r' || c == '\n') {
        line[i] = '\n';
        line[i + 1] = '\0';
        ended = true;
        break;
      }
      line[i++] = c;
    }
    if (!ended)
      line[i] = '\0'; // cut after the 510th character; the rest is the next line
    if (line[0] == '\n')
      continue; // empty line (also the LF of a CR LF pair)
    line[length - 1] = '\0';
    return line;
  }
}

bool lw_strip_whitespace() {
  if (!curr_buf_ptr)
    return false;
  for (;;) {
    while (*curr_buf_ptr == ' ' || *curr_buf_ptr == '\t')
      ++curr_buf_ptr;
    // A NUL byte in the text ends the line's tokens like the line end does.
    if (*curr_buf_ptr == '\0' || *curr_buf_ptr == '\n') {
      if (lws_eof_reached || !next_line())
        return false;
      continue;
    }
    return true;
  }
}

int16_t lw_get_next_token() { return copy_token(true); }

int16_t lw_get_name_token() { return copy_token(false); }

int16_t lw_lookup_keyword() {
  if (!token_buffer || token_buffer[0] == '\0')
    return LWS_KW_NONE;
  for (const LWS_Keyword_Entry* e = keywords; e->word; ++e)
    if (std::strcmp(e->word, token_buffer) == 0)
      return e->id;
  return LWS_KW_NONE;
}

const char* lws_keyword_name(int16_t id) {
  for (const LWS_Keyword_Entry* e = keywords; e->word; ++e)
    if (e->id == id)
      return e->word;
  return "(unknown)";
}

int16_t lws_next_keyword() {
  for (;;) {
    if (!lw_get_next_token())
      return LWS_KW_NONE;
    int16_t id = lw_lookup_keyword();
    if (id != LWS_KW_NONE)
      return id;
  }
}

void lw_syntax_err(const char* message) {
  lw_report(4, "%s Line number = %d. Last token parsed = '%s'\n", message,
            static_cast<int>(line_num), lws_keyword_name(last_token_read));
}

int32_t lws_truncate_to_int32(double value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.0)
    return INT32_MAX;
  if (value <= -2147483648.0)
    return INT32_MIN;
  return static_cast<int32_t>(value);
}

namespace {

using Envelope_Reader = bool (*)(float*);

// A float token, or an "(envelope)" in its place read by `envelope`.
bool read_float_with(Envelope_Reader envelope, float* out) {
  if (!lw_get_next_token()) {
    lw_syntax_err(kFloatEofText);
    return false;
  }
  if (is_envelope_token() ? !envelope(out) : !float_from_token(out)) {
    lw_syntax_err(kFloatSyntaxText);
    return false;
  }
  return true;
}

// An integer token, or an "(envelope)" whose value is truncated.
bool read_long_with(Envelope_Reader envelope, int32_t* out) {
  if (!lw_get_next_token()) {
    lw_syntax_err(kIntEofText);
    return false;
  }
  if (is_envelope_token()) {
    float value = 0.0f;
    const int16_t ok = envelope(&value);
    *out = lws_truncate_to_int32(value);
    if (!ok) {
      lw_syntax_err(kIntSyntaxText);
      return false;
    }
    return true;
  }
  if (!long_from_token(out)) {
    lw_syntax_err(kIntSyntaxText);
    return false;
  }
  return true;
}

} // namespace

bool lws_get_float(float* out) { return read_float_with(envelope_value_by_parser, out); }

bool lws_get_long(int32_t* out) { return read_long_with(envelope_value_by_parser, out); }

namespace {

// Where the next outermost envelope keeps its keys (lws_read_float_keeping),
// or null.
LW_Motion* envelope_keys = nullptr;
int32_t envelope_key_capacity = 0;
// Where the next outermost envelope gives its key count
// (lws_read_float_counting), or null.
int32_t* envelope_key_count = nullptr;

// One more key in the kept envelope.  No memory is fatal (it does not
// return in a run): a run never goes on with an envelope cut short.
bool keep_key(LW_Motion* motion, const LW_Keyframe& key) {
  if (motion->key_count >= envelope_key_capacity) {
    int32_t wanted =
        envelope_key_capacity
            ? (envelope_key_capacity > INT32_MAX / 2 ? INT32_MAX : envelope_key_capacity * 2)
            : 8;
    if (motion->key_count >= wanted)
      return true; // more keys than a key count can hold: the rest are not kept
    size_t bytes = static_cast<size_t>(wanted) * sizeof(LW_Keyframe);
    void* grown =
        motion->keys ? Kv_Realloc_Memory(0, motion->keys, bytes) : Kv_Alloc_Memory(0, 1, bytes);
    if (!grown) {
      lw_report_fatal("Out of memory while allocating space for envelope keys");
      return false;
    }
    motion->keys = static_cast<LW_Keyframe*>(grown);
    envelope_key_capacity = wanted;
  }
  motion->keys[motion->key_count++] = key;
  return true;
}

} // namespace

bool lws_get_envelope_float(float* out) {
  *out = 0.0f;
  // Only the outermost envelope is kept; nested ones give their first value.
  LW_Motion* kept = envelope_depth == 0 ? envelope_keys : nullptr;
  envelope_keys = nullptr;
  int32_t* counted = envelope_depth == 0 ? envelope_key_count : nullptr;
  envelope_key_count = nullptr;
  if (envelope_depth >= kMaxEnvelopeDepth)
    return false;
  int32_t channels = 0;
  int32_t count = 0;
  if (!lws_get_long(&channels) || !lws_get_long(&count))
    return false;
  const int32_t key_count = count;
  if (counted)
    *counted = key_count;
  if (key_count < 1)
    return true;
  // Only the first key's value is used, so one key record is filled at a
  // time instead of an array sized by the file's key count.
  ++envelope_depth;
  float first = 0.0f;
  bool ok = true;
  for (int32_t k = 0; ok && k < key_count; ++k) {
    LW_Keyframe key{};
    int32_t frame = 0;
    int32_t linear = 0;
    if (!lw_get_next_token()) {
      lw_syntax_err(kFloatEofText);
      ok = false;
    } else if (is_envelope_token()) {
      if (!lws_get_envelope_float(&key.values[0])) {
        lw_syntax_err(kFloatSyntaxText);
        ok = false;
      }
    } else if (!float_from_token(&key.values[0])) {
      lw_syntax_err(kFloatSyntaxText);
      ok = false;
    }
    ok = ok && lws_get_long(&frame) && lws_get_long(&linear) && lws_get_float(&key.tension) &&
         lws_get_float(&key.continuity) && lws_get_float(&key.bias);
    if (k == 0)
      first = key.values[0];
    if (ok && kept) {
      key.frame = frame;
      key.linear = static_cast<int16_t>(linear);
      ok = keep_key(kept, key);
    }
  }
  if (ok) {
    int16_t id = lws_next_keyword();
    if (id == LWS_KW_NONE) {
      ok = false;
    } else if (id == LWS_KW_EndBehavior) {
      int32_t end_behavior = 0;
      ok = lws_get_long(&end_behavior) != 0;
      if (ok && kept && kept->key_count > 0)
        kept->keys[kept->key_count - 1].end_behavior = static_cast<int16_t>(end_behavior);
    } else {
      lw_syntax_err(kNoEndBehaviorText);
    }
  }
  --envelope_depth;
  if (!ok)
    return false;
  if (scn)
    scn->animated = 1;
  if (kept && kept->key_count > 0)
    kept->valid = 1;
  *out = first;
  return true;
}

bool lws_read_float_keeping(float* out, LW_Motion* envelope) {
  lw_free_motion_keyframe_data(envelope);
  envelope->key_count = 0;
  envelope->applied = 0;
  envelope_keys = envelope;
  envelope_key_capacity = 0;
  const int16_t ok = lws_read_float(out);
  envelope_keys = nullptr;
  return ok;
}

bool lws_read_float_counting(float* out, int32_t* keys) {
  *keys = 0;
  envelope_key_count = keys;
  const int16_t ok = lws_read_float(out);
  envelope_key_count = nullptr;
  return ok;
}

bool lws_read_float(float* out) { return read_float_with(lws_get_envelope_float, out); }

bool lws_read_long(int32_t* out) { return read_long_with(lws_get_envelope_float, out); }

bool lws_read_short(int16_t* out) {
  int32_t value = 0;
  if (!lws_read_long(&value))
    return false;
  *out = static_cast<int16_t>(value);
  return true;
}

bool lws_read_color(float* rgb) {
  for (int i = 0; i < 3; ++i) {
    int32_t value = 0;
    if (!lws_read_long(&value))
      return false;
    float f = static_cast<float>(value / 255.0);
    rgb[i] = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  }
  return true;
}

bool lws_tokenizer_begin(LW_Reader* stream) {
  // Buffers a fatal error left behind are released; the read buffer is kept
  // when the record is the same.
  lws_tokenizer_release_lines();
  if (lws_fp && lws_fp != stream)
    lws_tokenizer_end();
  lws_fp = stream;
  if (!stream)
    return false;
  if (!stream->buffer) {
    stream->buffer = static_cast<unsigned char*>(Kv_Alloc_Memory(0, 0, kSceneReadBufferBytes));
    if (!stream->buffer) {
      lw_report(4, "LWS_IO_Alloc_File_Read_Buffer(): Could not allocate read buffer memory.");
      return false;
    }
  }
  lws_eof_reached = 0;
  lw_io_reset_reader(stream);
  envelope_depth = 0;
  envelope_keys = nullptr;
  input_line_buffer = static_cast<char*>(Kv_Alloc_Memory(0, 1, kSceneLineBytes));
  if (!input_line_buffer) {
    lw_report(4, "Out of memory while allocating space for the input file buffer.");
    return false;
  }
  token_buffer = static_cast<char*>(Kv_Alloc_Memory(0, 1, kSceneTokenBytes));
  if (!token_buffer) {
    lw_report(4, "Out of memory while allocating space for the input file buffer.");
    return false;
  }
  curr_buf_ptr = empty_line;
  line_num = 0;
  last_token_read = LWS_KW_NONE;
  return true;
}

void lws_tokenizer_prime() {
  line_num = 0;
  if (!input_line_buffer)
    return;
  curr_buf_ptr = input_line_buffer;
  input_line_buffer[0] = '\0';
  if (LWS_Buffered_fgets(input_line_buffer, kSceneLineBytes, lws_fp))
    input_line_buffer[kSceneLineBytes - 1] = '\0';
  else
    input_line_buffer[0] = '\0';
  // A UTF-8 byte-order mark before LWSC is not part of the first line.
  if (std::memcmp(input_line_buffer, "\xEF\xBB\xBF", 3) == 0)
    std::memmove(input_line_buffer, input_line_buffer + 3, std::strlen(input_line_buffer + 3) + 1);
  line_num = 0;
}

void lws_tokenizer_release_lines() {
  if (input_line_buffer)
    Kv_Free_Memory(input_line_buffer);
  if (token_buffer)
    Kv_Free_Memory(token_buffer);
  input_line_buffer = nullptr;
  token_buffer = nullptr;
  curr_buf_ptr = empty_line;
}

void lws_tokenizer_end() {
  lws_tokenizer_release_lines();
  if (lws_fp)
    lw_io_free_file_read_buffer(lws_fp);
  lws_eof_reached = 0;
  lws_fp = nullptr;
  envelope_depth = 0;
  envelope_keys = nullptr;
}
