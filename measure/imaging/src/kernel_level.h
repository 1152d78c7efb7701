// Which instruction set the picture kernels use. Every level gives the same
// bytes; the faster ones are chosen when the processor has them.
#pragma once

namespace Quadrel {

enum EKernelLevel { kKernelPlain = 0, kKernelSse2 = 1, kKernelAvx2 = 2 };

// The level in use: the best the processor has, unless lowered.
int KernelLevel();

// Lowers (or restores) the level, never above what the processor has, so that
// every path can be run and compared on one machine.
void SetKernelLevel(int level);

}  // namespace Quadrel
