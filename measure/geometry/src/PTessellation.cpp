/*
 * Splits polygons into triangles with the GLU tessellator. AddVertex collects input and Run feeds
 * it to GLU, which calls back with the object as polygon data. Begin notes the primitive type,
 * AddTessVertex builds triangles from the vertices that follow, and Combine supplies new vertices
 * at crossings. Triangles point to vertices owned by the object, so they must not be used after it
 * is gone.
 */
#include "PTessellation.h"

#include "PGlu.h"

#include <new>

typedef void(PGLU_CALLBACK* PGluCallback)();

namespace {

// GLU calls with its own convention; these forward to the members.
void PGLU_CALLBACK OnBegin(GLenum type, void* self) { PTessellation::Begin(type, self); }
void PGLU_CALLBACK OnVertex(void* vertex, void* self) { PTessellation::AddTessVertex(vertex, self); }
void PGLU_CALLBACK OnCombine(GLdouble coords[3], void* neighbours[4], GLfloat weights[4], void** out, void* self)
{
    PTessellation::Combine(coords, neighbours, weights, out, self);
}
void PGLU_CALLBACK OnEnd(void* self) { PTessellation::End(self); }
void PGLU_CALLBACK OnError(GLenum error, void* self) { PTessellation::Error(error, self); }

}  // namespace

PTessellation::PTessellation()
{
    m_tess = gluNewTess();
    if (!m_tess)
        return;
    // The _DATA variants hand the polygon data to the callback, which is how the static members
    // find their object. No edge flag callback is set, so GLU is free to send strips and fans.
    gluTessCallback(m_tess, GLU_TESS_BEGIN_DATA, reinterpret_cast<PGluCallback>(&OnBegin));
    gluTessCallback(m_tess, GLU_TESS_VERTEX_DATA, reinterpret_cast<PGluCallback>(&OnVertex));
    gluTessCallback(m_tess, GLU_TESS_COMBINE_DATA, reinterpret_cast<PGluCallback>(&OnCombine));
    gluTessCallback(m_tess, GLU_TESS_END_DATA, reinterpret_cast<PGluCallback>(&OnEnd));
    gluTessCallback(m_tess, GLU_TESS_ERROR_DATA, reinterpret_cast<PGluCallback>(&OnError));
}

PTessellation::~PTessellation()
{
    if (m_tess)
        gluDeleteTess(m_tess);
    for (PVertex3* v : m_vertices)
        delete v;
}

// Each vertex has its own allocation, so its address holds while the vector grows; GLU and the
// triangles keep that pointer.
void PTessellation::AddVertex(double x, double y) { m_vertices.push_back(new PVertex3{x, y, 0.0}); }

void PTessellation::Run()
{
    if (!m_tess)
        return;
    // Fixed before the pass, because Combine appends to the same vector while GLU is working.
    size_t end = m_vertices.size();
    gluTessNormal(m_tess, 0, 0, 1);
    gluTessBeginPolygon(m_tess, this);
    gluTessBeginContour(m_tess);
    for (size_t i = m_contourStart; i < end; ++i) {
        PVertex3* v = m_vertices[i];
        // GLU reads three doubles from &v->x, so x, y and z must stay adjacent and in this order.
        // The last argument comes back as the vertex in AddTessVertex.
        gluTessVertex(m_tess, &v->x, v);
    }
    gluTessEndContour(m_tess);
    gluTessEndPolygon(m_tess);
    // Crossing vertices made during this pass are not input to the next.
    m_contourStart = m_vertices.size();
}

PTriangle* PTessellation::Triangle(int index)
{
    if (index < 0 || index >= TriangleCount())
        return nullptr;
    return &m_triangles[static_cast<size_t>(index)];
}

void PTessellation::Begin(unsigned type, void* self)
{
    PTessellation* t = static_cast<PTessellation*>(self);
    t->m_type = type;
    t->m_window[0] = t->m_window[1] = t->m_window[2] = nullptr;
    t->m_parity = false;
}

void PTessellation::AddTessVertex(void* vertex, void* self)
{
    PTessellation* t = static_cast<PTessellation*>(self);
    PVertex3** w = t->m_window;
    // The window fills from the right: A, then A B, then A B C. Until w[0] is set there is no
    // complete triangle.
    if (!w[0]) {
        w[0] = w[1];
        w[1] = w[2];
    }
    w[2] = static_cast<PVertex3*>(vertex);
    if (!w[0])
        return;

    switch (t->m_type) {
    case GL_TRIANGLES:
        t->m_triangles.push_back(PTriangle{{w[0], w[1], w[2]}});
        w[0] = w[1] = w[2] = nullptr;
        break;
    case GL_TRIANGLE_STRIP:
        t->m_triangles.push_back(PTriangle{{w[0], w[1], w[2]}});
        // A strip drops its oldest vertex: A B C D gives ABC and BCD. A fan keeps w[0] and gives
        // ABC and ACD.
        w[0] = w[1];
        w[1] = w[2];
        t->m_parity = !t->m_parity;
        break;
    case GL_TRIANGLE_FAN:
        t->m_triangles.push_back(PTriangle{{w[0], w[1], w[2]}});
        w[1] = w[2];
        break;
    default: break;
    }
}

void PTessellation::Combine(const double coords[3], void* /*neighbours*/[4], const float /*weights*/[4], void** out,
                            void* self)
{
    PTessellation* t = static_cast<PTessellation*>(self);
    PVertex3* v = new (std::nothrow) PVertex3{coords[0], coords[1], coords[2]};
    if (v) {
        // No exception may pass through GLU's C code, so a failed push_back frees the vertex and
        // reports null, like a failed allocation.
        try {
            t->m_vertices.push_back(v);
        } catch (...) {
            delete v;
            v = nullptr;
        }
    }
    *out = v;
}

void PTessellation::End(void*) {}

void PTessellation::Error(unsigned, void*) {}
