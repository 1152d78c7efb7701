#pragma once

// Code page 936 (GBK) tables shared by the text conversions. Both are
// indexed by page (lead byte / high byte of the unit), then by the second
// byte; a null page means the page holds nothing.
namespace Corvane {
namespace Utils {
namespace Detail {

typedef unsigned char GbkCode[2];

// Lead byte, trail byte -> unit; 0 where the pair has no character.
extern const unsigned short* const gbkToUnicode[256];
// Unit above U+00FF -> lead and trail byte; 00 00 where there is no code.
extern const GbkCode* const unicodeToGbk[256];

}  // namespace Detail
}  // namespace Utils
}  // namespace Corvane
