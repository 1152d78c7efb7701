#pragma once
// The initialisation of the two-mode camera (Q030): its register set, its
// pattern memories and the closing start bit, as one ordered list.

#include <cstdint>
#include <vector>

namespace mirel {

struct TwoModeSetupStep {
    int address;
    uint32_t value;
    // Read the register's remembered value and write it OR `value`.
    bool readOr = false;
};

// 1722 writes, three of them read-modify-writes, in the order the camera
// takes them.
const std::vector<TwoModeSetupStep>& TwoModeSetup();

// Where the pattern memories and the table behind them start.
constexpr int kTwoModeSequencer = 0x8000;
constexpr int kTwoModePrograms = 0x8800;
constexpr int kTwoModeTable = 0x9000;

}  // namespace mirel
