#pragma once
// Resource and control ids of the measuring program's resource dialogs.
// Shared by the dialog classes and by the resource script that the program
// includes; keep it plain preprocessor text so that windres reads it too.

#define IDI_LENSMARK 128

#define IDD_LINE_NUMBER 216
#define IDD_CAMERA_Q042 217
#define IDD_REGISTER 218
#define IDD_VGA_OPTIONS 220
#define IDD_4700_KODAK 221
#define IDD_4700 224

// Channel, sampling and frame-rate settings of camera type 42.
#define IDC_Q042_UNUSED 1012
#define IDC_Q042_CHANNEL0 1013
#define IDC_Q042_CHANNEL1 1014
#define IDC_Q042_CHANNEL2 1015
#define IDC_Q042_CHANNEL3 1016
#define IDC_Q042_CHANNEL4 1017
#define IDC_Q042_CHANNEL5 1018
#define IDC_Q042_BT601 1019
#define IDC_Q042_SQUARE 1020
#define IDC_Q042_HIGH_RATE 1021

// Read lines of camera type 39.
#define IDC_LINE_COUNT 1022
#define IDC_LINE_POS_HIGH 1023
#define IDC_LINE_POS_LOW 1024

// Register dialog.
#define IDC_REG_ADDRESS 1057
#define IDC_REG_VALUE 1058
#define IDC_REG_SET 1059
#define IDC_REG_GET 1060
#define IDC_REG_BATCH 1061

// VGA options of camera type 57 (the Kodak offsets reuse some of the ids).
#define IDC_VGA_RESOLUTION 1068
#define IDC_VGA_LIVE 1069
#define IDC_VGA_SNAPSHOT 1070
#define IDC_VGA_DEFAULT 1071
#define IDC_VGA_X_TRACK 1072
#define IDC_VGA_X_EDIT 1073
#define IDC_VGA_X_SPIN 1074
#define IDC_VGA_Y_TRACK 1075
#define IDC_VGA_Y_EDIT 1076
#define IDC_VGA_Y_SPIN 1077
#define IDC_VGA_COLOR 1078
#define IDC_VGA_WB 1079
#define IDC_VGA_CALC_WB 1080
#define IDC_VGA_R_TRACK 1081
#define IDC_VGA_R_EDIT 1082
#define IDC_VGA_R_SPIN 1083
#define IDC_VGA_G_TRACK 1084
#define IDC_VGA_G_EDIT 1085
#define IDC_VGA_G_SPIN 1086
#define IDC_VGA_B_TRACK 1087
#define IDC_VGA_B_EDIT 1088
#define IDC_VGA_B_SPIN 1089
#define IDC_VGA_FLASH_LOAD 1090
#define IDC_VGA_FLASH_SAVE 1091
#define IDC_VGA_SENSOR 1092
#define IDC_VGA_PATTERN 1093
#define IDC_VGA_TEST 1094

// Sensor offsets of the Kodak 4700: value 1 has its own ids, values 2..4
// share theirs with the VGA dialog's Y position and colour controls.
#define IDC_OFFSET1_TRACK 1095
#define IDC_OFFSET1_EDIT 1096
#define IDC_OFFSET1_SPIN 1097

// Dual and binning modes of the 4700 models.
#define IDC_4700_DUAL 1142
#define IDC_4700_BINNING 1143

// About box.
#define IDD_ABOUTBOX 100
#define IDC_ABOUT_LINK 1000
#define IDC_ABOUT_VERSION 1001
#define IDC_ABOUT_COPYRIGHT 1002
#define IDC_ABOUT_DESCRIBE 1011

// Pattern recognition.
#define IDD_PATTERN 210
#define IDC_PATTERN_REMOVE 4
#define IDC_PATTERN_LIST 1016
#define IDC_PATTERN_EACH 1017
#define IDC_PATTERN_SNAP 1018
#define IDC_PATTERN_TIME 1019
#define IDC_PATTERN_INTERVAL 1020
#define IDC_PATTERN_SPIN 1021
#define IDC_PATTERN_SELECTOR 1022
#define IDC_PATTERN_GROUP 1024

// Ruler load and save.
#define IDD_RULER_SAVE 101
#define IDD_RULER_LOAD 102
#define IDC_RULER_CURRENT 1003
#define IDC_RULER_NAME 1004
#define IDC_RULER_SAVED 1005
#define IDC_RULER_SCALE 1006
#define IDC_RULER_DELETE_ALL 1007
#define IDC_RULER_DELETE 1008
#define IDC_RULER_SCALE_LABEL 1009
#define IDC_RULER_CURRENT_LABEL 1010
#define IDC_RULER_NAME_LABEL 1011
#define IDC_RULER_SAVED_LABEL 1012
// A measured length used as the scale.
#define IDD_USE_AS_SCALE 103
#define IDC_SCALE_LENGTH_LABEL 1180
#define IDC_SCALE_LENGTH 1181
#define IDC_SCALE_UNIT 1182

// Monitor options: two cross-hairs, gain, exposure and white balance. Each
// value has a slider, an edit and an up-down, in that id order.
#define IDD_MONITOR 222
#define IDC_MON_WB 1047
#define IDC_MON_GAIN_SLIDER 1075
#define IDC_MON_GAIN_EDIT 1076
#define IDC_MON_GAIN_SPIN 1077
#define IDC_MON_C1_CX_SLIDER 1078
#define IDC_MON_C1_CX_EDIT 1079
#define IDC_MON_C1_CX_SPIN 1080
#define IDC_MON_C1_CY_SLIDER 1081
#define IDC_MON_C1_CY_EDIT 1082
#define IDC_MON_C1_CY_SPIN 1083
#define IDC_MON_C1_RX_SLIDER 1084
#define IDC_MON_C1_RX_EDIT 1085
#define IDC_MON_C1_RX_SPIN 1086
#define IDC_MON_C1_RY_SLIDER 1087
#define IDC_MON_C1_RY_EDIT 1088
#define IDC_MON_C1_RY_SPIN 1089
#define IDC_MON_C2_CX_SLIDER 1090
#define IDC_MON_C2_CX_EDIT 1091
#define IDC_MON_C2_CX_SPIN 1092
#define IDC_MON_C2_CY_SLIDER 1093
#define IDC_MON_C2_CY_EDIT 1094
#define IDC_MON_C2_CY_SPIN 1095
#define IDC_MON_C2_RX_SLIDER 1096
#define IDC_MON_C2_RX_EDIT 1097
#define IDC_MON_CROSS1 1098
#define IDC_MON_C1_BAR 1099
#define IDC_MON_CROSS2 1100
#define IDC_MON_C2_RX_SPIN 1101
#define IDC_MON_C2_RY_SLIDER 1102
#define IDC_MON_C2_RY_EDIT 1103
#define IDC_MON_C2_RY_SPIN 1104
#define IDC_MON_C2_BAR 1105
#define IDC_MON_R_SLIDER 1107
#define IDC_MON_R_EDIT 1108
#define IDC_MON_R_SPIN 1109
#define IDC_MON_G_SLIDER 1110
#define IDC_MON_G_EDIT 1111
#define IDC_MON_G_SPIN 1112
#define IDC_MON_B_SLIDER 1113
#define IDC_MON_B_EDIT 1114
#define IDC_MON_B_SPIN 1115
#define IDC_MON_EXPOSURE_SLIDER 1116
#define IDC_MON_EXPOSURE_EDIT 1117
#define IDC_MON_EXPOSURE_SPIN 1118
#define IDC_MON_EXPOSURE_LABEL 1119
#define IDC_MON_GAIN_LABEL 1120
#define IDC_MON_R_LABEL 1121
#define IDC_MON_G_LABEL 1122
#define IDC_MON_B_LABEL 1123
#define IDC_MON_C1_CX_LABEL 1124
#define IDC_MON_C1_CY_LABEL 1125
#define IDC_MON_C1_RX_LABEL 1126
#define IDC_MON_C1_RY_LABEL 1127
#define IDC_MON_C2_CX_LABEL 1128
#define IDC_MON_C2_CY_LABEL 1129
#define IDC_MON_C2_RX_LABEL 1130
#define IDC_MON_C2_RY_LABEL 1131
#define IDC_MON_NOTE 1132
