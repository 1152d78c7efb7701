#pragma once
// The initialisation programs of the FX3 CCD models as data: timing
// generator writes, FPGA writes and pauses in the order the camera needs
// them, and the exposure words of their timing generators. Free of Windows
// headers so that the native sanitizer build checks the tables.

#include <cstdint>
#include <vector>

namespace mirel {

struct Fx3CcdStep {
    enum Kind : uint8_t { kTiming, kFpga, kPause };
    Kind kind;
    int address;     // timing-generator or FPGA register; unused for a pause
    uint32_t value;  // value written, or milliseconds of a pause
};

inline bool operator==(const Fx3CcdStep& a, const Fx3CcdStep& b)
{
    return a.kind == b.kind && a.address == b.address && a.value == b.value;
}

// The tables of the sensors with the two-half timing generator: A for the
// 1600 x 1200 and 2720 x 2200 sensors (Q107's copy differs in 0x8038), B
// for the 3264 x 2472 sensor (Q104's copy differs in 0x8038 and 0x8039), C
// for the 6560 x 4384 and D for the 4896 x 3264 sensor, which program both
// halves.
enum class Fx3CcdTable { kA, kAQ107, kB, kBQ104, kC, kD };

// Everything an open that finds the camera uninitialised sends, in order:
// the timing-generator table, then the FPGA start sequence that ends with
// the initialised flag in FPGA register 0xF0.
std::vector<Fx3CcdStep> Fx3CcdInitProgram(Fx3CcdTable table);

// The 62 writes that set up the timing generator of the 1600 x 1200
// (Q092) or 2464 x 2058 (Q093) sensor reached through request 0x37.
std::vector<Fx3CcdStep> Fx3TimingDInitProgram(bool q093);

// The exposure register's word for `lines`: the count from bit 14, and on
// the sensors read in two fields 2 x lines - 2 in bits 0-13 as well.
uint32_t Fx3CcdExposureWord(int lines, bool twoFields);

// The twelve characters the identification block carries, two a register.
extern const char kFx3CcdIdentification[13];

}  // namespace mirel
