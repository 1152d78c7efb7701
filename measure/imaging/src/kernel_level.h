// Which instruction set the picture kernels use. Every level gives the same
// bytes; the faster ones are chosen when the processor has them.
#pragma once

namespace Quadrel {

// AVX-512 (its foundation and byte and word instructions) serves only the
// kernels that have a form of their own for it; the others take AVX2 there.
enum EKernelLevel { kKernelPlain = 0, kKernelSse2 = 1, kKernelAvx2 = 2, kKernelAvx512 = 3 };

// The level in use: the best the processor has, unless lowered.
int KernelLevel();

// Lowers (or restores) the level, never above what the processor has, so that
// every path can be run and compared on one machine.
void SetKernelLevel(int level);

}  // namespace Quadrel
