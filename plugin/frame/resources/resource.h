// Control ids of the dialogs in imp_lw.rc.
#pragma once

#define IDC_STATIC -1

// OptionsDialog
#define IDC_COMPUTE_NORMALS 100
#define IDC_PRINT_STATISTICS 101
#define IDC_PRINT_WARNINGS 102
#define IDC_SMOOTHING_ANGLE 103
#define IDC_OUTPUT_DEBUG_INFO 105
#define IDC_EXPLODE_BY_SURFACE 106
#define IDC_UNIQUE_SURFACE_NAMES 107
#define IDC_CONTENT_DIRECTORY 108
#define IDC_BROWSE 109
#define IDC_KEYFRAME0_ONLY 110
#define IDC_ABOUT 201

// OptionsDialog and AboutBox
#define IDC_HELP_TOPIC 200

// SelectDirDialogNT: the ids the common file dialog looks for.
#define IDC_NETWORK 1037
#define IDC_FILE_HELP 1038
#define IDC_READ_ONLY 1040
#define IDC_PATH 1088
#define IDC_FILE_TYPE_LABEL 1089
#define IDC_FILE_NAME_LABEL 1090
#define IDC_DRIVES_LABEL 1091
#define IDC_FILE_LIST 1120
#define IDC_DIRECTORY_LIST 1121
#define IDC_FILE_TYPES 1136
#define IDC_DRIVES 1137
#define IDC_FILE_NAME 1152
