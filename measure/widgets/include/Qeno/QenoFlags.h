// Flag names of skin window descriptions ("Style", "ExStyle", "Align",
// "Layout") and the integer reading of attribute values. Pure code: no
// Windows headers, so it builds and is fuzzed natively too.
#pragma once

#include <cstdint>

struct QenoFlag {
    const wchar_t* name;
    uint32_t value;
};

enum QenoFlagTable { QenoStyleTable = 0, QenoExStyleTable = 1, QenoAlignTable = 2 };

extern const QenoFlag g_QenoStyleFlags[];
extern const int g_QenoStyleFlagCount;
extern const QenoFlag g_QenoExStyleFlags[];
extern const int g_QenoExStyleFlagCount;
extern const QenoFlag g_QenoAlignFlags[];
extern const int g_QenoAlignFlagCount;
extern const QenoFlag g_QenoLayoutFlags[];
extern const int g_QenoLayoutFlagCount;

// Alignment of child controls inside their parent and against the control
// laid out before them.
enum : uint32_t {
    ALIGN_PARENT_LEFT = 0x1,
    ALIGN_PARENT_TOP = 0x2,
    ALIGN_PARENT_RIGHT = 0x4,
    ALIGN_PARENT_BOTTOM = 0x8,
    ALIGN_PARENT_WIDTH = 0x10,
    ALIGN_PARENT_HEIGHT = 0x20,
    ALIGN_PARENT_VCENTER = 0x100,
    ALIGN_PARENT_HCENTER = 0x200,
    ALIGN_PRE_LEFT = 0x10000,
    ALIGN_PRE_TOP = 0x20000,
    ALIGN_PRE_RIGHT = 0x40000,
    ALIGN_PRE_BOTTOM = 0x80000,
    OFFSET_PRE_LEFT = 0x100000,
    OFFSET_PRE_RIGHT = 0x200000,
    OFFSET_PRE_TOP = 0x400000,
    OFFSET_PRE_BOTTOM = 0x800000,
};

// The library's own style bits beside the platform's.
enum : uint32_t {
    QENO_SS_TOP = 3,
    QENO_SS_BOTTOM = 4,
    QENO_SS_VCENTER = 5,
    QENO_BS_BACKIMGE = 0x1000,
    QENO_BS_MENU = 0x8000,
    QENO_SPLS_VERTICAL = 1,
    QENO_SPLS_FIXED = 2,
};

// Flag names longer than this count as unknown.
constexpr int kQenoMaxFlagName = 63;

uint32_t QenoLookupFlag(const QenoFlag* table, int count, const wchar_t* name);
uint32_t QenoParseFlags(const wchar_t* text, int table);
uint32_t QenoParseFlagsIn(const wchar_t* text, const QenoFlag* table, int count);
uint32_t QenoParseStyle(const wchar_t* text);
uint32_t QenoParseExStyle(const wchar_t* text);
uint32_t QenoParseAlign(const wchar_t* text);
uint32_t QenoParseLayout(const wchar_t* text);

// An attribute value as a signed 32-bit integer: hexadecimal when the
// second character is an x, else decimal, clamped to the 32-bit range.
int32_t QenoParseIntValue(const wchar_t* text);
