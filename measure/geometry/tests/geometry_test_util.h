/*
 * Supplies vertex sources to the geometry tests, reads them back and measures point distances to a
 * polyline. ListSource replays fixed commands through the PGraphic interface, and Drain collects
 * what a source yields up to PCmdStop, which is not stored.
 */
#pragma once
#include "measure/geometry/PGraphic.h"

#include <cmath>
#include <vector>

struct Cmd {
    unsigned cmd;
    double x;
    double y;
};

// Reads a source to its end (at most `limit` commands, so a runaway source
// fails the test instead of hanging it).
inline std::vector<Cmd> Drain(PGraphic& g, bool rewind = true, size_t limit = 1000000)
{
    std::vector<Cmd> out;
    if (rewind)
        g.Rewind();
    for (size_t i = 0; i < limit; ++i) {
        // NaN marks coordinates the source did not write.
        Cmd c{0, NAN, NAN};
        c.cmd = g.Vertex(&c.x, &c.y);
        if (c.cmd == PCmdStop)
            break;
        out.push_back(c);
    }
    return out;
}

// A fixed list of commands as a vertex source.
class ListSource : public PGraphic {
public:
    explicit ListSource(std::vector<Cmd> cmds) : m_cmds(std::move(cmds)) {}
    void Rewind() override { m_pos = 0; }
    unsigned Vertex(double* x, double* y) override
    {
        if (m_pos >= m_cmds.size())
            return PCmdStop;
        const Cmd& c = m_cmds[m_pos++];
        *x = c.x;
        *y = c.y;
        return c.cmd;
    }

private:
    std::vector<Cmd> m_cmds;
    size_t m_pos = 0;
};

inline double DistanceToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    double dx = bx - ax, dy = by - ay;
    double k = dx * dx + dy * dy;
    // Projects the point onto the line: u is 0 at a and 1 at b, clamped so that points past an end
    // measure to that end. A zero-length segment measures to a.
    double u = k > 0 ? ((px - ax) * dx + (py - ay) * dy) / k : 0;
    u = u < 0 ? 0 : (u > 1 ? 1 : u);
    double cx = ax + u * dx - px, cy = ay + u * dy - py;
    return std::sqrt(cx * cx + cy * cy);
}

inline double DistanceToPolyline(double px, double py, const std::vector<Cmd>& line)
{
    // Fewer than two points leave this infinite.
    double best = INFINITY;
    for (size_t i = 1; i < line.size(); ++i)
        best = std::fmin(best, DistanceToSegment(px, py, line[i - 1].x, line[i - 1].y, line[i].x, line[i].y));
    return best;
}
