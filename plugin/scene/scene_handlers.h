// Keyword handlers of the scene reader's loop and the output steps of its
// end-of-file sequence.  A handler reads its values through the tokenizer,
// keeps its results in the scene parameters record, and returns true on
// success, false when the read must stop.
#pragma once

#include <cstdint>

// Objects, motions and the hierarchy (scene_objects.cpp, scene_motion.cpp).
bool LWS_Handle_LoadObject();
bool LWS_Handle_AddNullObject();
bool LWS_Handle_AddBone();
bool LWS_Handle_ObjectMotion();
bool LWS_Handle_ParentObject();
bool LWS_Handle_PivotPoint();
bool LWS_Handle_TargetObject();

// Lights (scene_lights.cpp).
bool LWS_Handle_AddLight();
bool LWS_Handle_LightColor();
bool LWS_Handle_LgtIntensity();
bool LWS_Handle_LightType();
bool LWS_Handle_LightMotion();
bool LWS_Handle_Falloff();
bool LWS_Handle_LightFalloff();
bool LWS_Handle_LightRange();
bool LWS_Handle_NoSpecular();
bool LWS_Handle_ConeAngle();
bool LWS_Handle_EdgeAngle();
bool LWS_Handle_UseConeAngle();
bool LWS_Handle_ShadowType();
bool LWS_Handle_ShadowMapSize();
bool LWS_Handle_ShadowFuzziness();

// Camera (scene_camera.cpp).
bool LWS_Handle_CameraMotion();
bool LWS_Handle_ZoomFactor();
bool LWS_Handle_Resolution();
bool LWS_Handle_CustomSize();

// Environment and frame range (scene_environment.cpp).
bool LWS_Handle_AmbientColor();
bool LWS_Handle_AmbIntensity();
bool LWS_Handle_BackdropColor();
bool LWS_Handle_SolidBackdrop();
bool LWS_Handle_ZenithColor();
bool LWS_Handle_SkyColor();
bool LWS_Handle_GroundColor();
bool LWS_Handle_NadirColor();
bool LWS_Handle_ZenithOnly();
bool LWS_Handle_BGImage();
bool LWS_Handle_FirstFrame();
bool LWS_Handle_LastFrame();
bool LWS_Handle_FramesPerSecond();
bool LWS_Handle_FrameStep();

// The ambient light's colour (0..1) and intensity, at once.
void lws_set_ambient_color(float* rgb);
void lws_set_ambient_intensity(float intensity);

// End-of-file outputs, in the order the reader calls them.
void lw_update_light_params();    // the pending light
void lw_output_camera();          // the camera "lightwave"
void lw_output_animation_range(); // frame rate, start and end times
void lw_output_background();      // backdrop image, colour or gradient
