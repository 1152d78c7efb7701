#pragma once

#include "measure/imaging/fusion/FusionPlane.h"
#include "measure/imaging/fusion/FusionProgress.h"
#include "measure/imaging/fusion/FusionRef.h"

#include <cstdint>

namespace FUSION {

// Every filtering step of the fusion methods. Lines are filtered in place with
// periodic ends (the Laplacian expansion has its own end rule); a 2-D step
// filters every row and every column and returns 0, or 1 when the progress
// callback asked to stop, leaving the plane partly filtered.
class CFilter : public CRefTarget {
public:
    CFilter() = default;
    CFilter(const CFilter&) = delete;
    CFilter& operator=(const CFilter&) = delete;
    ~CFilter() override;

    void SetCallback(const CRef<CProgressCallback>& callback) { m_callback = callback; }

    // r(i) = sum kernel(j) x(2i + j - t) for i < n / 2 into the first half;
    // the second half is left as it was.
    void ReduceLine(CPlaneLine line, int n, const float* kernel, int taps);
    // e(i) = sum kernel(j) x(i / 2 - t + j), reading only the first half; an
    // index outside it reads sample 2.
    void ExpandLine(CPlaneLine line, int n, const float* kernel, int taps);
    // Low band into the first half, high band into the second.
    void AnalyzeLine(CPlaneLine line, int n, const float* low, const float* high, int taps);
    // Undoes AnalyzeLine when given the matching synthesis filters.
    void SynthesizeLine(CPlaneLine line, int n, const float* low, const float* high, int taps);

    int32_t Reduce2D(CPlane& plane, const float* columnKernel, const float* rowKernel, int taps);
    int32_t Expand2D(CPlane& plane, const float* columnKernel, const float* rowKernel, int taps);
    // Reduce2D and Expand2D with one kernel, for a caller that needs the
    // plane it reduces afterwards, with the same bits and without progress
    // reports. ReduceInto leaves source as it is and makes in half (half
    // source's width, its height) what Reduce2D makes in source's left half:
    // the reduced plane in its top half (the rows below it are scratch).
    // ExpandSubtract expands half as
    // Expand2D expands a plane whose left half it is, and subtracts the
    // result from target (of twice half's width) instead of storing it; half
    // is overwritten. Lines of fewer than 6 are not split this way: their
    // expansion reads beyond the first half.
    int32_t ReduceInto(const CPlane& source, CPlane& half, const float* kernel, int taps);
    int32_t ExpandSubtract(CPlane& half, CPlane& target, const float* kernel, int taps);
    int32_t Analyze2D(CPlane& plane, const float* columnLow, const float* columnHigh, const float* rowLow,
                      const float* rowHigh, int taps);
    // Analyze2D of a copy of source made into plane (of the same size),
    // without the copy: the first pass reads source and writes plane.
    int32_t Analyze2D(const CPlane& source, CPlane& plane, const float* columnLow, const float* columnHigh,
                      const float* rowLow, const float* rowHigh, int taps);
    int32_t Synthesize2D(CPlane& plane, const float* columnLow, const float* columnHigh, const float* rowLow,
                         const float* rowHigh, int taps);
    // The two passes of Analyze2D apart, with the same bits and without
    // progress reports. AnalyzeRows filters the rows of source (plane itself
    // when null) into plane, of the same size. AnalyzeColumns filters the
    // columns x0 .. x0 + out.Width() - 1 of plane into out and leaves plane
    // as it is; an out higher than plane stands for the plane of out's
    // height whose rows below plane's repeat them as its margin
    // (MarginSource).
    void AnalyzeRows(const CPlane* source, CPlane& plane, const float* low, const float* high, int taps);
    void AnalyzeColumns(const CPlane& plane, int x0, CPlane& out, const float* low, const float* high, int taps);

    enum class Op { Reduce, Expand, Analyze, Synthesize };
    struct LineFilter {
        Op op;
        const float* first;   // the kernel, or the low-pass filter
        const float* second;  // the high-pass filter
        int taps;
    };

private:
    class Reporter;

    void ReserveScratch(int n);
    void FilterLine(CPlaneLine line, int n, const LineFilter& filter);
    // With a source, the rows are read from it (a plane of the same size) and
    // the results written to plane, whose old elements are not read.
    bool RowPass(CPlane& plane, const LineFilter& filter, Reporter& reporter, const CPlane* source = nullptr);
    bool ColumnPass(CPlane& plane, const LineFilter& filter, Reporter& reporter);
    int32_t Run2D(CPlane& plane, const LineFilter& firstPass, bool rowsFirst, const LineFilter& secondPass);

    CRef<CProgressCallback> m_callback;
    float* m_scratch = nullptr;
    int32_t m_scratchCapacity = 0;
};

// The vector form of the filters' block kernels: 1 SSE2, 2 AVX, 3 AVX-512F
// for the pyramid's reduce (the rest as at 2), where the processor has it
// (the default is the widest it has). Every form gives the
// same bits; this is for comparing them. Returns the form now in use.
int SetFilterVectorLevel(int level);
int FilterVectorLevel();

}  // namespace FUSION
