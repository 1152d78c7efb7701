/*
 * Reads the x86 feature bits through CPUID on first use, caches them in an atomic for
 * GetCpuFeatures, and lets a test replace the cached value.
 */
#include "device/image/FilterBayer.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

int DetectCpuFeatures()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return 0;
    int features = 0;
    if (edx & (1u << 23))
        features |= kCpuMmx;
    if (edx & (1u << 25))
        features |= kCpuSse;
    if (edx & (1u << 26))
        features |= kCpuSse2;
    const unsigned highest = __get_cpuid_max(0x80000000u, nullptr);
    if (highest >= 0x80000000u && __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) && (edx & (1u << 31)))
        features |= kCpu3DNow;
    return features;
#else
    return 0;
#endif
}

namespace {
// -1 means not detected yet, since 0 is a valid result.
std::atomic<int> g_cpuFeatures{-1};
}

int GetCpuFeatures()
{
    int features = g_cpuFeatures.load();
    if (features < 0) {
        features = DetectCpuFeatures();
        // If another thread or an override stored first, the exchange fails and puts that value in
        // unset, which is then returned.
        int unset = -1;
        if (!g_cpuFeatures.compare_exchange_strong(unset, features))
            features = unset;
    }
    return features;
}

void OverrideCpuFeaturesForTest(int features) { g_cpuFeatures.store(features); }
