#pragma once
// Resource ids of the measuring program's own resources.

#define IDR_MAINFRAME 128
#define IDD_MEASURE_EXTRA 223

// The extra-values dialog: column labels and one (name, value) edit pair per row.
#define IDC_EXTRA_ATTRIBUTE 1134
#define IDC_EXTRA_VALUE 1135
#define IDC_EXTRA_NAME0 1132
#define IDC_EXTRA_NAME1 1133
#define IDC_EXTRA_NAME2 1136
#define IDC_EXTRA_NAME3 1137
#define IDC_EXTRA_NAME4 1138
#define IDC_EXTRA_NAME5 1139
#define IDC_EXTRA_NAME6 1140
#define IDC_EXTRA_NAME7 1142
#define IDC_EXTRA_VALUE0 1141
#define IDC_EXTRA_VALUE1 1059
#define IDC_EXTRA_VALUE2 1060
#define IDC_EXTRA_VALUE3 1061
#define IDC_EXTRA_VALUE4 1062
#define IDC_EXTRA_VALUE5 1063
#define IDC_EXTRA_VALUE6 1064
#define IDC_EXTRA_VALUE7 1065
