// LW_Read_Scene_File: set-up, the keyword loop, the end-of-file outputs and
// the release of everything a scene read holds.
#include "plugin/scene/scene_reader.h"
#include "plugin/common/tokens.h"

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/common/report.h"
#include "plugin/common/run_state.h"
#include "plugin/object/mesh_output.h"
#include "plugin/scene/scene_fog.h"
#include "plugin/scene/scene_handlers.h"
#include "plugin/scene/scene_lwsc3.h"
#include "plugin/scene/scene_motion.h"
#include "plugin/scene/scene_objects.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_tokenizer.h"
#include "plugin/scene/scene_transforms.h"
#include "plugin/scene/scene_view_envelopes.h"

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>

LWS_Scene_Params* scn = nullptr;
LWS_Read_State lws_read_state = {};

namespace {

bool handle_look_ahead_frames() { return lws_read_long(&scn->look_ahead_frames); }

// "(envelope)" where a keyword was expected (an ignored keyword's value):
// consumed whole, its value unused.
bool handle_stray_envelope() {
  LW_Motion envelope{};
  const bool ok = lw_parse_envelope_data(&envelope);
  lw_free_motion_keyframe_data(&envelope);
  return ok;
}

using Handler = bool (*)();

// Keyword id to handler; null: recognised and ignored (its values are then
// passed over as stray tokens).
constexpr std::array<Handler, LWS_KW_COUNT> make_dispatch() {
  std::array<Handler, LWS_KW_COUNT> d{};
  d[LWS_KW_LoadObject] = lws_handle_LoadObject;
  d[LWS_KW_AddNullObject] = lws_handle_AddNullObject;
  d[LWS_KW_AddBone] = lws_handle_AddBone;
  d[LWS_KW_ObjectMotion] = lws_handle_ObjectMotion;
  d[LWS_KW_ParentObject] = lws_handle_ParentObject;
  d[LWS_KW_PivotPoint] = lws_handle_PivotPoint;
  d[LWS_KW_TargetObject] = lws_handle_TargetObject;
  d[LWS_KW_AddLight] = lws_handle_AddLight;
  d[LWS_KW_LightColor] = lws_handle_LightColor;
  d[LWS_KW_LgtIntensity] = lws_handle_LgtIntensity;
  d[LWS_KW_LightType] = lws_handle_LightType;
  d[LWS_KW_LightMotion] = lws_handle_LightMotion;
  d[LWS_KW_Falloff] = lws_handle_Falloff;
  d[LWS_KW_ConeAngle] = lws_handle_ConeAngle;
  d[LWS_KW_EdgeAngle] = lws_handle_EdgeAngle;
  d[LWS_KW_UseConeAngle] = lws_handle_UseConeAngle;
  d[LWS_KW_ShadowType] = lws_handle_ShadowType;
  d[LWS_KW_ShadowMapSize] = lws_handle_ShadowMapSize;
  d[LWS_KW_ShadowFuzziness] = lws_handle_ShadowFuzziness;
  d[LWS_KW_CameraMotion] = lws_handle_CameraMotion;
  d[LWS_KW_ZoomFactor] = lws_handle_ZoomFactor;
  d[LWS_KW_Resolution] = lws_handle_Resolution;
  d[LWS_KW_CustomSize] = lws_handle_CustomSize;
  d[LWS_KW_AmbientColor] = lws_handle_AmbientColor;
  d[LWS_KW_AmbIntensity] = lws_handle_AmbIntensity;
  d[LWS_KW_BackdropColor] = lws_handle_BackdropColor;
  d[LWS_KW_SolidBackdrop] = lws_handle_SolidBackdrop;
  d[LWS_KW_ZenithColor] = lws_handle_ZenithColor;
  d[LWS_KW_SkyColor] = lws_handle_SkyColor;
  d[LWS_KW_GroundColor] = lws_handle_GroundColor;
  d[LWS_KW_NadirColor] = lws_handle_NadirColor;
  d[LWS_KW_ZenithOnly] = lws_handle_ZenithOnly;
  d[LWS_KW_BGImage] = lws_handle_BGImage;
  d[LWS_KW_FirstFrame] = lws_handle_FirstFrame;
  d[LWS_KW_LastFrame] = lws_handle_LastFrame;
  d[LWS_KW_FramesPerSecond] = lws_handle_FramesPerSecond;
  d[LWS_KW_FrameStep] = lws_handle_FrameStep;
  d[LWS_KW_LookAheadFrames] = handle_look_ahead_frames;
  d[LWS_KW_Envelope] = handle_stray_envelope;
  d[LWS_KW_LightFalloff] = lws_handle_LightFalloff;
  d[LWS_KW_LightRange] = lws_handle_LightRange;
  d[LWS_KW_NoSpecular] = lws_handle_NoSpecular;
  d[LWS_KW_ObjDissolve] = lws_handle_ObjDissolve;
  d[LWS_KW_MorphTarget] = lws_handle_MorphTarget;
  d[LWS_KW_Metamorph] = lws_handle_Metamorph;
  d[LWS_KW_MorphSurfaces] = lws_handle_MorphSurfaces;
  d[LWS_KW_PolygonSize] = lws_handle_PolygonSize;
  d[LWS_KW_FogType] = lws_handle_FogType;
  d[LWS_KW_FogMinDist] = lws_handle_FogMinDist;
  d[LWS_KW_FogMaxDist] = lws_handle_FogMaxDist;
  d[LWS_KW_FogColor] = lws_handle_FogColor;
  d[LWS_KW_BackdropFog] = lws_handle_BackdropFog;
  return d;
}
constexpr std::array<Handler, LWS_KW_COUNT> kDispatch = make_dispatch();

int32_t clamp_to_int32(int64_t value) {
  if (value < 0)
    return 0;
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

int32_t measure_file(LW_Reader* stream) { return clamp_to_int32(lw_reader_size(stream)); }

// The format number after LWSC ("LWSC\n1" in LightWave 5 scenes), read
// from the first bytes and the stream put back; 0 when there is none.  A
// UTF-8 byte-order mark before LWSC is passed over.
long scene_format_number(LW_Reader* stream) {
  char head[64];
  const int32_t n = lw_reader_peek(stream, head, sizeof head - 1);
  head[n] = '\0';
  const char* p = head;
  if (n >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
    p += 3;
  if (std::strncmp(p, "LWSC", 4) != 0)
    return 0;
  p += 4;
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
    ++p;
  long number = 0;
  for (; *p >= '0' && *p <= '9' && number < 100000; ++p)
    number = number * 10 + (*p - '0');
  return number;
}

// The empty object and instance standing for the whole scene, under world.
void make_root(const char* path) {
  LWS_Read_State& rs = lws_read_state;
  char base[kNameBytes] = {0};
  Import_IO_ExtractBaseFileName(path, base);
  base[kNameBytes - 1] = '\0';
  // A long file name is cut so that the suffix still fits in 255 characters.
  constexpr const char* kSuffix = " (from scene file)";
  char name[kNameBytes];
  int keep = kNameBytes - 1 - static_cast<int>(std::strlen(kSuffix));
  std::snprintf(name, sizeof name, "%.*s%s", keep, base, kSuffix);
  Import_IO_MakeNameUnique(lw_token("object"), name, rs.root_object_name);
  rs.root_object_name[kNameBytes - 1] = '\0';
  Kv_Add_Empty_Node(lw_token("object"), rs.root_object_name, 0);
  Import_IO_MakeNameUnique(lw_token("instance"), name, rs.root_instance_name);
  rs.root_instance_name[kNameBytes - 1] = '\0';
  Kv_Add_Instance(lw_token("instance"), rs.root_instance_name, lw_token("object"),
                  rs.root_object_name, 0);
  Kv_Attach(lw_token("instance"), rs.root_instance_name, lw_token("instance"), "world", 0);
  Import_IO_Set_Root_Imported_Instance_Name(rs.root_instance_name);
  Import_IO_SaveHandleName(lw_token("object"), rs.root_object_name);
  Import_IO_SaveHandleName(lw_token("instance"), rs.root_instance_name);
}

// True when the user asked to stop (polled before every tenth keyword).
bool abort_requested() {
  LWS_Read_State& rs = lws_read_state;
  if (++rs.pass_counter < 10)
    return false;
  rs.pass_counter = 0;
  Import_IO_Progress progress{};
  progress.size = 20;
  progress.bytes_read = clamp_to_int32(lw_reader_position(lws_fp));
  progress.total_bytes = rs.file_length;
  progress.meshes_output = lw_object_count;
  progress.polygons_read = num_polygons_read;
  return Import_IO_Check_For_Abort(&progress) != 0;
}

void end_of_file_outputs() {
  lw_apply_transforms(lws_read_state.current_instance_name);
  lw_output_morph_targets();
  if (!lw_build_scene_hierarchy()) {
    lws_read_state.status = 0;
    return;
  }
  if (scn->light_pending)
    lw_update_light_params();
  lw_output_camera();
  if (lw_import_keyframe0_only == 0 && scn->animated)
    lw_output_animation_range();
  lw_output_background();
  lws_output_fog();
}

// Runs the keyword loop; 1 when the file was read to its end.
bool keyword_loop() {
  for (;;) {
    if (lws_eof_reached)
      return true;
    if (abort_requested())
      return false;
    int16_t id = lws_next_keyword();
    if (id == LWS_KW_NONE) {
      last_token_read = LWS_KW_NONE;
      return true;
    }
    last_token_read = id;
    Handler handler = kDispatch[static_cast<size_t>(id)];
    if (handler && !handler())
      return false;
  }
}

} // namespace

void lws_set_scene_defaults(LWS_Scene_Params* p) {
  std::memset(p, 0, sizeof *p);
  lws_fog_reset();
  p->first_frame = 1;
  p->last_frame = 1;
  p->look_ahead_frames = 0;
  p->frame_step = 1;
  p->frames_per_second = 30.0f;
  p->resolution = 1;
  p->custom_size[0] = -1;
  p->custom_size[1] = -1;
  p->zoom_factor = 3.2f;
  p->target_object = -1;
  p->light_color[0] = -1.0f;
  p->light_intensity = -1.0f;
  p->light_type = -1;
  p->falloff = -1.0f;
  p->cone_angle = -1.0f;
  p->edge_angle = -1.0f;
  p->shadow_fuzziness = -1.0f;
  p->solid_backdrop = -1;
  p->backdrop_color[0] = -1.0f;
  p->zenith_only = -1;
  p->zenith_color[0] = -1.0f;
  p->sky_color[0] = -1.0f;
  p->ground_color[0] = -1.0f;
  p->nadir_color[0] = -1.0f;
  p->light_parent = -1;
  p->light_falloff = -1.0f;
  p->light_range = -1.0f;
}

void lws_release_scene_read() {
  lws3_release();
  lws_tokenizer_release_lines();
  lws_release_object_info();
  lws_free_imported_instance_list();
  if (scn) {
    lw_free_motion_keyframe_data(&scn->object_motion);
    lw_free_motion_keyframe_data(&scn->light_motion);
    lw_free_motion_keyframe_data(&scn->camera_motion);
    lw_free_motion_keyframe_data(&scn->light_envelope);
    lw_free_motion_keyframe_data(&scn->object_envelope);
    lw_free_motion_keyframe_data(&scn->ignored_motion);
    lws_free_view_envelope(&scn->zoom_envelope);
    lws_free_view_envelope(&scn->cone_envelope);
    lws_free_view_envelope(&scn->edge_envelope);
    if (scn->light_name)
      Kv_Free_Memory(scn->light_name);
    if (scn->bg_image)
      Kv_Free_Memory(scn->bg_image);
    Kv_Free_Memory(scn);
    scn = nullptr;
  }
  lws_tokenizer_end();
  lws_read_state.scene_path = nullptr;
  lws_read_state.current_instance_name[0] = '\0';
}

bool LW_Read_Scene_File(LW_Reader* stream, char* path) {
  // Whatever a run that ended in a fatal error left behind goes first.
  lws_release_scene_read();
  LWS_Read_State& rs = lws_read_state;
  std::memset(&rs, 0, sizeof rs);
  rs.status = 1;
  rs.scene_path = path;
  if (!lw_reader_has_input(stream))
    return false;
  rs.file_length = measure_file(stream);

  // LightWave 5.6 to 2020 wrote formats 2 to 5 (scene_lwsc3.h); a later
  // format is refused before anything of it is made.
  const long format = scene_format_number(stream);
  const bool newer = format >= 2 && format <= 5;
  if (format > 5) {
    lw_report_in<kPathBytes + 96>(
        4, "Scene file '%s' is in LightWave scene format %ld; formats 1 to 5 are read.",
        path ? path : "", format);
    rs.status = 0;
  } else if (!newer && !lws_tokenizer_begin(stream)) {
    rs.status = 0;
  } else {
    scn = static_cast<LWS_Scene_Params*>(Kv_Alloc_Memory(0, 1, sizeof(LWS_Scene_Params)));
    if (!scn) {
      lw_report(4, "Out of memory while allocating space for the local scene parameters buffer.");
      rs.status = 0;
    }
  }
  if (rs.status) {
    lws_set_scene_defaults(scn);
    if (newer) {
      make_root(path ? path : "");
      line_num = 0;
      rs.status = lws3_read_scene(stream, format);
    } else {
      lws_tokenizer_prime();
      make_root(path ? path : "");
      line_num = 0;
      if (keyword_loop())
        end_of_file_outputs();
      else
        rs.status = 0;
    }
  }
  int16_t status = rs.status;
  lws_release_scene_read();
  return status;
}
