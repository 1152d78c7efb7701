#pragma once
// Resource ids of the dialogs around pictures and videos: the recording
// progress dialogs, the slide-show options and the raw file options.

#define IDD_BURN 201
#define IDD_MOVING 208
#define IDD_SLIDE 212
#define IDD_RAW_OPTIONS 215

// Recording progress.
#define IDC_PROGRESS_BAR 1003
#define IDC_PROGRESS_PERCENT 1004
#define IDC_PROGRESS_DURATION 1005
#define IDC_MOVING_SOURCE 1015
#define IDC_MOVING_DESTINATION 1016

// Slide-show options.
#define IDC_SLIDE_DURATION 1041
#define IDC_SLIDE_TRANSITION 1042
#define IDC_SLIDE_RATE 1043
#define IDC_SLIDE_WIDTH 1045
#define IDC_SLIDE_HEIGHT 1046
#define IDC_SLIDE_HEIGHT_LABEL 1061
#define IDC_SLIDE_WIDTH_LABEL 1062
#define IDC_SLIDE_DURATION_LABEL 1065
#define IDC_SLIDE_TRANSITION_LABEL 1066
#define IDC_SLIDE_RATE_LABEL 1067

// Raw file options.
#define IDC_RAW_STRIDE 1043
#define IDC_RAW_OFFSET 1044
#define IDC_RAW_WIDTH 1045
#define IDC_RAW_HEIGHT 1046
#define IDC_RAW_AWB 1047
#define IDC_RAW_BAYER0 1048
#define IDC_RAW_BAYER1 1049
#define IDC_RAW_BAYER2 1050
#define IDC_RAW_BAYER3 1051
#define IDC_RAW_WIDTH_LABEL 1052
#define IDC_RAW_HEIGHT_LABEL 1053
#define IDC_RAW_STRIDE_LABEL 1054
#define IDC_RAW_OFFSET_LABEL 1055
#define IDC_RAW_BAYER_LABEL 1056
