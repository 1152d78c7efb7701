#pragma once
#include "measure/geometry/PPath.h"

#include <deque>
#include <vector>

struct GLUtesselator;

// The GLU tessellator behind the path stores. Strips and fans come back
// unpacked into plain triangles; vertices created at edge crossings are
// owned here like the input vertices.
class PTessellation {
public:
    PTessellation();
    ~PTessellation();
    PTessellation(const PTessellation&) = delete;
    PTessellation& operator=(const PTessellation&) = delete;

    bool Valid() const { return m_tess != nullptr; }
    void AddVertex(double x, double y);
    // Feeds every vertex added so far since the last run as one contour.
    void Run();

    int TriangleCount() const { return static_cast<int>(m_triangles.size()); }
    PTriangle* Triangle(int index);

    // Tessellator callbacks; `self` is the polygon data.
    static void Begin(unsigned type, void* self);
    static void AddTessVertex(void* vertex, void* self);
    static void Combine(const double coords[3], void* neighbours[4], const float weights[4], void** out, void* self);
    static void End(void* self);
    static void Error(unsigned error, void* self);

private:
    GLUtesselator* m_tess = nullptr;
    bool m_parity = false;
    unsigned m_type = 0;
    PVertex3* m_window[3] = {nullptr, nullptr, nullptr};
    std::vector<PVertex3*> m_vertices;
    size_t m_contourStart = 0;
    // A deque keeps earlier triangles where they are when a later pass adds more.
    std::deque<PTriangle> m_triangles;
};
