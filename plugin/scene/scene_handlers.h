// Keyword handlers of the scene reader's loop and the output steps of its
// end-of-file sequence.  A handler reads its values through the tokenizer,
// keeps its results in the scene parameters record, and returns true on
// success, false when the read must stop.
#pragma once

#include <cstdint>

// Objects, motions and the hierarchy (scene_objects.cpp, scene_motion.cpp).
bool lws_handle_LoadObject();
bool lws_handle_AddNullObject();
bool lws_handle_AddBone();
bool lws_handle_ObjectMotion();
bool lws_handle_ParentObject();
bool lws_handle_PivotPoint();
bool lws_handle_TargetObject();

// Lights (scene_lights.cpp).
bool lws_handle_AddLight();
bool lws_handle_LightColor();
bool lws_handle_LgtIntensity();
bool lws_handle_LightType();
bool lws_handle_LightMotion();
bool lws_handle_Falloff();
bool lws_handle_LightFalloff();
bool lws_handle_LightRange();
bool lws_handle_NoSpecular();
bool lws_handle_ConeAngle();
bool lws_handle_EdgeAngle();
bool lws_handle_UseConeAngle();
bool lws_handle_ShadowType();
bool lws_handle_ShadowMapSize();
bool lws_handle_ShadowFuzziness();

// Camera (scene_camera.cpp).
bool lws_handle_CameraMotion();
bool lws_handle_ZoomFactor();
bool lws_handle_Resolution();
bool lws_handle_CustomSize();

// Environment and frame range (scene_environment.cpp).
bool lws_handle_AmbientColor();
bool lws_handle_AmbIntensity();
bool lws_handle_BackdropColor();
bool lws_handle_SolidBackdrop();
bool lws_handle_ZenithColor();
bool lws_handle_SkyColor();
bool lws_handle_GroundColor();
bool lws_handle_NadirColor();
bool lws_handle_ZenithOnly();
bool lws_handle_BGImage();
bool lws_handle_FirstFrame();
bool lws_handle_LastFrame();
bool lws_handle_FramesPerSecond();
bool lws_handle_FrameStep();

// The ambient light's colour (0..1) and intensity, at once.
void lws_set_ambient_color(float* rgb);
void lws_set_ambient_intensity(float intensity);

// End-of-file outputs, in the order the reader calls them.
void lw_update_light_params();    // the pending light
void lw_output_camera();          // the camera "lightwave"
void lw_output_animation_range(); // frame rate, start and end times
void lw_output_background();      // backdrop image, colour or gradient
