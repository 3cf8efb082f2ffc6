// Keyword handlers of the scene reader's loop and the output steps of its
// end-of-file sequence.  A handler reads its values through the tokenizer,
// keeps its results in the scene parameters record, and returns 1 on
// success, 0 when the read must stop.
#pragma once

#include <cstdint>

// Objects, motions and the hierarchy (scene_objects.cpp, scene_motion.cpp).
int16_t LWS_Handle_LoadObject();
int16_t LWS_Handle_AddNullObject();
int16_t LWS_Handle_AddBone();
int16_t LWS_Handle_ObjectMotion();
int16_t LWS_Handle_ParentObject();
int16_t LWS_Handle_PivotPoint();
int16_t LWS_Handle_TargetObject();

// Lights (scene_lights.cpp).
int16_t LWS_Handle_AddLight();
int16_t LWS_Handle_LightColor();
int16_t LWS_Handle_LgtIntensity();
int16_t LWS_Handle_LightType();
int16_t LWS_Handle_LightMotion();
int16_t LWS_Handle_Falloff();
int16_t LWS_Handle_LightFalloff();
int16_t LWS_Handle_LightRange();
int16_t LWS_Handle_NoSpecular();
int16_t LWS_Handle_ConeAngle();
int16_t LWS_Handle_EdgeAngle();
int16_t LWS_Handle_UseConeAngle();
int16_t LWS_Handle_ShadowType();
int16_t LWS_Handle_ShadowMapSize();
int16_t LWS_Handle_ShadowFuzziness();

// Camera (scene_camera.cpp).
int16_t LWS_Handle_CameraMotion();
int16_t LWS_Handle_ZoomFactor();
int16_t LWS_Handle_Resolution();
int16_t LWS_Handle_CustomSize();

// Environment and frame range (scene_environment.cpp).
int16_t LWS_Handle_AmbientColor();
int16_t LWS_Handle_AmbIntensity();
int16_t LWS_Handle_BackdropColor();
int16_t LWS_Handle_SolidBackdrop();
int16_t LWS_Handle_ZenithColor();
int16_t LWS_Handle_SkyColor();
int16_t LWS_Handle_GroundColor();
int16_t LWS_Handle_NadirColor();
int16_t LWS_Handle_ZenithOnly();
int16_t LWS_Handle_BGImage();
int16_t LWS_Handle_FirstFrame();
int16_t LWS_Handle_LastFrame();
int16_t LWS_Handle_FramesPerSecond();
int16_t LWS_Handle_FrameStep();

// The ambient light's colour (0..1) and intensity, at once.
void lws_set_ambient_color(float* rgb);
void lws_set_ambient_intensity(float intensity);

// End-of-file outputs, in the order the reader calls them.
void lw_update_light_params();    // the pending light
void lw_output_camera();          // the camera "lightwave"
void lw_output_animation_range(); // frame rate, start and end times
void lw_output_background();      // backdrop image, colour or gradient
