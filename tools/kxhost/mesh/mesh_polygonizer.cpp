#include "mesh_polygonizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "node_contract.h"
#include "shape_toolkit.h"
#include "worker_pool.h"

namespace {

// What the node hands back where its estimate is not finite: outside, and
// no value to take a difference of.
constexpr double kNotFinite = node_contract::kNonFiniteDistance;
// Central differences are taken across half a cell, but not across less
// than this: the fractal's estimate keeps its angles in single precision,
// which makes it step-like below about 1e-3.
constexpr double kSmallestNormalStep = 0.002;
// No vertex comes nearer a node than this share of the cube's half side
// (2.2e-6 at the default bounds, 16 or more float32 steps of its
// coordinates): vertices around a node where the surface all but touches
// it would otherwise round to one point, or to a line, in the file's
// float32 coordinates, and their triangle to zero area.
constexpr double kNodeMargin = 1.0 / (1 << 19);

// A node's state: inside, and (for a node on the cube's faces, which
// counts as outside whatever Distance says) whether Distance was negative.
constexpr unsigned char kInside = 1;
constexpr unsigned char kCutNode = 2;

// The seven edge directions of the tetrahedra, as bit sets of x (1), y (2)
// and z (4): every edge runs from a node up to one whose offset is a
// superset. Directions 1 to 3 lie within a layer, 4 to 7 cross the slab.
constexpr int kLayerDirections = 3;
constexpr int kSlabDirections = 4;

// The vertex on an edge that changes sign: its index, and where it lies as
// a share of the way from the edge's lower node.
struct EdgeVertex {
    int32_t index;
    float t;
};

struct Layer {
    std::vector<double> value;
    std::vector<unsigned char> state;
    std::vector<EdgeVertex> edges[kLayerDirections];
};

struct Slab {
    std::vector<EdgeVertex> edges[kSlabDirections];
};

struct PendingEdge {
    EdgeVertex* slot;
    Vector inside;   // the end inside
    Vector outside;  // the end outside
    double dInside;
    double dOutside;
    double lo;  // the bracket, as shares of the way from inside to outside
    double hi;
    int halvings;
    bool insideIsLower;
    bool cut;  // the outside end is outside only because it is on the cube's faces
    Vector position;
};

Vector along(const Vector& from, const Vector& to, double share)
{
    return {from.x + share * (to.x - from.x), from.y + share * (to.y - from.y), from.z + share * (to.z - from.z)};
}

bool usableForNormal(double d)
{
    return std::isfinite(d) && d != kNotFinite;
}

// The tetrahedra of a cube: from corner 0 to corner 7, adding one axis at a
// time in each of the six orders.
struct Tetrahedron {
    int corner[4];
};
const Tetrahedron kTetrahedra[6] = {
    {{0, 1, 3, 7}}, {{0, 1, 5, 7}}, {{0, 2, 3, 7}}, {{0, 2, 6, 7}}, {{0, 4, 5, 7}}, {{0, 4, 6, 7}},
};

int determinantOfCorners(int origin, int a, int b, int c)
{
    const auto offset = [&](int corner, int axis) { return ((corner >> axis) & 1) - ((origin >> axis) & 1); };
    int m[3][3];
    for (int axis = 0; axis < 3; ++axis) {
        m[0][axis] = offset(a, axis);
        m[1][axis] = offset(b, axis);
        m[2][axis] = offset(c, axis);
    }
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

class Polygonizer {
public:
    Polygonizer(MeshDistanceField& field, const MeshSettings& settings, MeshSink& sink)
        : field_(field), settings_(settings), sink_(sink), grid_(settings.grid), pool_(settings.threads)
    {
        n_ = grid_.nodesPerAxis();
        coordinate_.resize(static_cast<std::size_t>(n_));
        for (int i = 0; i < n_; ++i) coordinate_[static_cast<std::size_t>(i)] = grid_.coordinate(i);
        normalStep_ = std::max(0.5 * grid_.cellSize(), kSmallestNormalStep);
        const std::size_t nodes = static_cast<std::size_t>(n_) * static_cast<std::size_t>(n_);
        for (Layer* layer : {&current_, &next_}) {
            layer->value.resize(nodes);
            layer->state.resize(nodes);
            for (std::vector<EdgeVertex>& edges : layer->edges) edges.resize(nodes);
        }
        for (std::vector<EdgeVertex>& edges : slab_.edges) edges.resize(nodes);
    }

    MeshOutcome run()
    {
        const int layers = n_;
        if (!evaluateLayer(0, current_)) return outcome_;
        std::vector<PendingEdge> pending;
        collectLayerEdges(0, current_, pending);
        if (!makeVertices(pending)) return outcome_;
        report(1, layers);
        for (int k = 0; k + 1 < layers; ++k) {
            if (!evaluateLayer(k + 1, next_)) return outcome_;
            pending.clear();
            collectLayerEdges(k + 1, next_, pending);
            collectSlabEdges(k, pending);
            if (!makeVertices(pending)) return outcome_;
            if (!triangulateSlab(k)) return outcome_;
            std::swap(current_, next_);
            report(k + 2, layers);
        }
        return outcome_;
    }

private:
    std::size_t at(int i, int j) const
    {
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(n_) + static_cast<std::size_t>(i);
    }
    bool onFaces(int i) const { return i == 0 || i == n_ - 1; }
    Vector node(int i, int j, int k) const
    {
        return {coordinate_[static_cast<std::size_t>(i)], coordinate_[static_cast<std::size_t>(j)],
                coordinate_[static_cast<std::size_t>(k)]};
    }

    void report(int done, int total)
    {
        if (settings_.progress) settings_.progress(done, total);
    }

    bool fieldFailed(const MeshFieldFailure& failure)
    {
        outcome_.result = MeshOutcome::Result::FieldFailed;
        outcome_.failure = failure;
        return false;
    }

    bool evaluateLayer(int k, Layer& layer)
    {
        MeshFieldFailure failure;
        outcome_.evaluations += static_cast<long long>(layer.value.size());
        outcome_.gridEvaluations += static_cast<long long>(layer.value.size());
        if (!field_.evaluateLayer(grid_, k, layer.value.data(), failure)) return fieldFailed(failure);
        const bool faceLayer = onFaces(k);
        pool_.forEach(static_cast<std::size_t>(n_), 16, [&](std::size_t row) {
            const int j = static_cast<int>(row);
            for (int i = 0; i < n_; ++i) {
                const std::size_t index = at(i, j);
                const bool negative = layer.value[index] < 0.0;
                const bool boundary = faceLayer || onFaces(i) || onFaces(j);
                layer.state[index] =
                    static_cast<unsigned char>(boundary ? (negative ? kCutNode : 0) : (negative ? kInside : 0));
            }
        });
        return true;
    }

    // An edge from node `lower` to `upper` that changes sign, for the batch.
    void addPending(std::vector<PendingEdge>& rows, EdgeVertex* slot, const Vector& lower, double dLower,
                    unsigned char stateLower, const Vector& upper, double dUpper, unsigned char stateUpper,
                    int direction)
    {
        PendingEdge edge;
        edge.slot = slot;
        edge.insideIsLower = (stateLower & kInside) != 0;
        edge.inside = edge.insideIsLower ? lower : upper;
        edge.outside = edge.insideIsLower ? upper : lower;
        edge.dInside = edge.insideIsLower ? dLower : dUpper;
        edge.dOutside = edge.insideIsLower ? dUpper : dLower;
        edge.cut = ((edge.insideIsLower ? stateUpper : stateLower) & kCutNode) != 0;
        edge.lo = 0.0;
        edge.hi = 1.0;
        // 1/1024 of a cell: the diagonals are longer than a cube's edge.
        const bool diagonal = direction != 1 && direction != 2 && direction != 4;
        edge.halvings = diagonal ? 11 : 10;
        edge.position = Vector{0, 0, 0};
        rows.push_back(edge);
    }

    template <typename EdgesOfRow>
    void collectRows(std::vector<PendingEdge>& pending, EdgesOfRow edgesOfRow)
    {
        std::vector<std::vector<PendingEdge>> rows(static_cast<std::size_t>(n_));
        pool_.forEach(static_cast<std::size_t>(n_), 8,
                      [&](std::size_t row) { edgesOfRow(static_cast<int>(row), rows[row]); });
        for (std::vector<PendingEdge>& row : rows) pending.insert(pending.end(), row.begin(), row.end());
    }

    void collectLayerEdges(int k, Layer& layer, std::vector<PendingEdge>& pending)
    {
        collectRows(pending, [&](int j, std::vector<PendingEdge>& row) {
            for (int i = 0; i < n_; ++i) {
                const std::size_t from = at(i, j);
                const bool in = (layer.state[from] & kInside) != 0;
                for (int d = 1; d <= kLayerDirections; ++d) {
                    const int i2 = i + (d & 1), j2 = j + ((d >> 1) & 1);
                    if (i2 >= n_ || j2 >= n_) continue;
                    const std::size_t to = at(i2, j2);
                    if (in == ((layer.state[to] & kInside) != 0)) continue;
                    addPending(row, &layer.edges[d - 1][from], node(i, j, k), layer.value[from], layer.state[from],
                               node(i2, j2, k), layer.value[to], layer.state[to], d);
                }
            }
        });
    }

    void collectSlabEdges(int k, std::vector<PendingEdge>& pending)
    {
        collectRows(pending, [&](int j, std::vector<PendingEdge>& row) {
            for (int i = 0; i < n_; ++i) {
                const std::size_t from = at(i, j);
                const bool in = (current_.state[from] & kInside) != 0;
                for (int d = 4; d <= 7; ++d) {
                    const int i2 = i + (d & 1), j2 = j + ((d >> 1) & 1);
                    if (i2 >= n_ || j2 >= n_) continue;
                    const std::size_t to = at(i2, j2);
                    if (in == ((next_.state[to] & kInside) != 0)) continue;
                    addPending(row, &slab_.edges[d - 4][from], node(i, j, k), current_.value[from],
                               current_.state[from], node(i2, j2, k + 1), next_.value[to], next_.state[to], d);
                }
            }
        });
    }

    bool evaluate(const std::vector<Vector>& points, std::vector<double>& values)
    {
        values.resize(points.size());
        outcome_.evaluations += static_cast<long long>(points.size());
        MeshFieldFailure failure;
        if (points.empty()) return true;
        if (!field_.evaluatePoints(points.data(), points.size(), values.data(), failure)) return fieldFailed(failure);
        return true;
    }

    bool makeVertices(std::vector<PendingEdge>& pending)
    {
        if (pending.empty()) return true;
        if (outcome_.vertices + static_cast<long long>(pending.size()) > kLargestVertexCount) {
            outcome_.result = MeshOutcome::Result::TooManyVertices;
            return false;
        }
        // Bisection, all edges of the batch in step.
        std::vector<Vector> points;
        std::vector<double> values;
        std::vector<std::size_t> asked;
        for (int round = 0; round < 11; ++round) {
            points.clear();
            asked.clear();
            for (std::size_t e = 0; e < pending.size(); ++e) {
                const PendingEdge& edge = pending[e];
                if (round >= edge.halvings) continue;
                points.push_back(along(edge.inside, edge.outside, 0.5 * (edge.lo + edge.hi)));
                asked.push_back(e);
            }
            if (!evaluate(points, values)) return false;
            for (std::size_t n = 0; n < asked.size(); ++n) {
                PendingEdge& edge = pending[asked[n]];
                const double middle = 0.5 * (edge.lo + edge.hi);
                if (values[n] < 0.0) {
                    edge.lo = middle;
                    edge.dInside = values[n];
                } else {
                    edge.hi = middle;
                    edge.dOutside = values[n];
                }
            }
        }
        // Within the last bracket, where the line through its two values
        // crosses zero (kept off its ends, so that no vertex meets a node);
        // its middle where the outer value says nothing (10000, or a node on
        // the cube's faces that is outside only by being there).
        for (PendingEdge& edge : pending) {
            const double width = edge.hi - edge.lo;
            double share = 0.5 * (edge.lo + edge.hi);
            const bool outerKnown =
                edge.dOutside >= 0.0 && usableForNormal(edge.dOutside) && !(edge.cut && edge.hi == 1.0);
            if (outerKnown && edge.dInside < 0.0) {
                const double crossing = edge.lo + width * (edge.dInside / (edge.dInside - edge.dOutside));
                share = std::clamp(crossing, edge.lo + width / 64.0, edge.hi - width / 64.0);
            }
            const double length = vectorLength(subtractVectors(edge.outside, edge.inside));
            const double offNode = std::min(0.25, kNodeMargin * grid_.bound / length);
            share = std::clamp(share, offNode, 1.0 - offNode);
            edge.lo = share;
            edge.position = along(edge.inside, edge.outside, share);
            edge.slot->t = static_cast<float>(edge.insideIsLower ? share : 1.0 - share);
        }
        // Normals: the gradient by central differences, except where the cube
        // cut the surface (there the face is the surface).
        points.clear();
        asked.clear();
        for (std::size_t e = 0; e < pending.size(); ++e) {
            const PendingEdge& edge = pending[e];
            if (edge.cut && edge.hi == 1.0) continue;
            const Vector& p = edge.position;
            const double h = normalStep_;
            points.push_back({p.x + h, p.y, p.z});
            points.push_back({p.x - h, p.y, p.z});
            points.push_back({p.x, p.y + h, p.z});
            points.push_back({p.x, p.y - h, p.z});
            points.push_back({p.x, p.y, p.z + h});
            points.push_back({p.x, p.y, p.z - h});
            asked.push_back(e);
        }
        if (!evaluate(points, values)) return false;
        std::vector<MeshVertex> vertices(pending.size());
        for (std::size_t e = 0; e < pending.size(); ++e) {
            const PendingEdge& edge = pending[e];
            vertices[e].position = edge.position;
            vertices[e].normal = normalizeVector(subtractVectors(edge.outside, edge.inside));
        }
        for (std::size_t n = 0; n < asked.size(); ++n) {
            const double* d = &values[6 * n];
            bool usable = true;
            for (int s = 0; s < 6; ++s) usable = usable && usableForNormal(d[s]);
            if (!usable) continue;
            const Vector gradient{d[0] - d[1], d[2] - d[3], d[4] - d[5]};
            const PendingEdge& edge = pending[asked[n]];
            const double length = vectorLength(gradient);
            // A gradient that points inwards along the edge is noise, not the
            // surface's direction: the edge's own is outward for sure.
            if (!(length > 0.0) || !std::isfinite(length) ||
                dotProduct(gradient, subtractVectors(edge.outside, edge.inside)) <= 0.0) {
                continue;
            }
            vertices[asked[n]].normal = scaleVector(gradient, 1.0 / length);
        }
        for (std::size_t e = 0; e < pending.size(); ++e) {
            pending[e].slot->index = static_cast<int32_t>(outcome_.vertices + static_cast<long long>(e));
        }
        outcome_.vertices += static_cast<long long>(pending.size());
        if (!sink_.addVertices(vertices.data(), vertices.size())) {
            outcome_.result = MeshOutcome::Result::SinkFailed;
            return false;
        }
        return true;
    }

    // The vertex on the edge from corner `lower` up to corner `upper` of cell
    // (i, j) of slab k.
    const EdgeVertex& edgeVertex(int i, int j, int lower, int upper) const
    {
        const int direction = lower ^ upper;
        const std::size_t index = at(i + (lower & 1), j + ((lower >> 1) & 1));
        if (direction & 4) return slab_.edges[direction - 4][index];
        const Layer& layer = (lower & 4) ? next_ : current_;
        return layer.edges[direction - 1][index];
    }

    struct CellCorners {
        unsigned char state[8];
    };

    void triangulateCell(int i, int j, const CellCorners& corners, std::vector<MeshTriangle>& out) const
    {
        for (const Tetrahedron& tet : kTetrahedra) {
            int insideCount = 0;
            for (int c : tet.corner) insideCount += corners.state[c] & kInside;
            if (insideCount == 0 || insideCount == 4) continue;
            int in[4], out4[4], ni = 0, no = 0;
            for (int c : tet.corner) {
                if (corners.state[c] & kInside)
                    in[ni++] = c;
                else
                    out4[no++] = c;
            }
            if (ni == 1 || no == 1) {
                // One corner apart: a triangle on its three edges.
                const int apart = ni == 1 ? in[0] : out4[0];
                const int* others = ni == 1 ? out4 : in;
                emitTriangle(i, j, tet, {{{apart, others[0]}, {apart, others[1]}, {apart, others[2]}}}, corners, out);
            } else {
                // Two inside (a, b), two outside (c, d): a quadrilateral
                // ac, ad, bd, bc, split along its shorter diagonal.
                const int a = in[0], b = in[1], c = out4[0], d = out4[1];
                const Vector ac = cornerPoint(i, j, a, c), bd = cornerPoint(i, j, b, d);
                const Vector ad = cornerPoint(i, j, a, d), bc = cornerPoint(i, j, b, c);
                const double first = vectorLength(subtractVectors(ac, bd));
                const double second = vectorLength(subtractVectors(ad, bc));
                if (first <= second) {
                    emitTriangle(i, j, tet, {{{a, c}, {a, d}, {b, d}}}, corners, out);
                    emitTriangle(i, j, tet, {{{a, c}, {b, d}, {b, c}}}, corners, out);
                } else {
                    emitTriangle(i, j, tet, {{{a, c}, {a, d}, {b, c}}}, corners, out);
                    emitTriangle(i, j, tet, {{{a, d}, {b, d}, {b, c}}}, corners, out);
                }
            }
        }
    }

    // Where the vertex on the edge between two corners lies, in cell units.
    Vector cornerPoint(int i, int j, int u, int v) const
    {
        const int lower = u < v ? u : v, upper = u < v ? v : u;
        const double t = edgeVertex(i, j, lower, upper).t;
        return {(lower & 1) + t * ((upper & 1) - (lower & 1)),
                ((lower >> 1) & 1) + t * (((upper >> 1) & 1) - ((lower >> 1) & 1)),
                ((lower >> 2) & 1) + t * (((upper >> 2) & 1) - ((lower >> 2) & 1))};
    }

    struct CornerEdge {
        int a, b;
    };

    // A triangle on three edges of a tetrahedron, turned to face outwards.
    // Two of the edges meet at a corner n; with m1, m2 their other ends and
    // m3 the tetrahedron's fourth corner, the triangle (in this order) faces
    // away from n exactly when det(m1 - n, m2 - n, m3 - n) > 0, whatever
    // the vertices' places on the edges: the orientation is decided by
    // integers, not by rounding.
    void emitTriangle(int i, int j, const Tetrahedron& tet, std::array<CornerEdge, 3> edges, const CellCorners& corners,
                      std::vector<MeshTriangle>& out) const
    {
        const auto shared = [](const CornerEdge& e, const CornerEdge& f) {
            return e.a == f.a || e.a == f.b ? e.a : e.b == f.a || e.b == f.b ? e.b : -1;
        };
        // Rotate (keeping the order's sense) until the first two meet.
        for (int turn = 0; turn < 3 && shared(edges[0], edges[1]) < 0; ++turn) {
            std::rotate(edges.begin(), edges.begin() + 1, edges.end());
        }
        const int n = shared(edges[0], edges[1]);
        const int m1 = edges[0].a == n ? edges[0].b : edges[0].a;
        const int m2 = edges[1].a == n ? edges[1].b : edges[1].a;
        int m3 = -1;
        for (int c : tet.corner) {
            if (c != n && c != m1 && c != m2) m3 = c;
        }
        const bool awayFromN = determinantOfCorners(n, m1, m2, m3) > 0;
        const bool nInside = (corners.state[n] & kInside) != 0;
        MeshTriangle triangle;
        for (int v = 0; v < 3; ++v) {
            const int lower = std::min(edges[v].a, edges[v].b), upper = std::max(edges[v].a, edges[v].b);
            triangle.index[v] = edgeVertex(i, j, lower, upper).index;
        }
        if (awayFromN != nInside) std::swap(triangle.index[1], triangle.index[2]);
        out.push_back(triangle);
    }

    bool triangulateSlab(int)
    {
        const int cells = n_ - 1;
        std::vector<std::vector<MeshTriangle>> rows(static_cast<std::size_t>(cells));
        std::vector<long long> cutCells(static_cast<std::size_t>(cells), 0);
        pool_.forEach(static_cast<std::size_t>(cells), 4, [&](std::size_t row) {
            const int j = static_cast<int>(row);
            for (int i = 0; i < cells; ++i) {
                CellCorners corners;
                unsigned char all = 0, any = 0;
                for (int c = 0; c < 8; ++c) {
                    const Layer& layer = (c & 4) ? next_ : current_;
                    corners.state[c] = layer.state[at(i + (c & 1), j + ((c >> 1) & 1))];
                    all = static_cast<unsigned char>(c == 0 ? corners.state[c] : (all & corners.state[c]));
                    any = static_cast<unsigned char>(any | corners.state[c]);
                }
                if (any & kCutNode) ++cutCells[row];
                if ((all & kInside) == (any & kInside)) continue;
                triangulateCell(i, j, corners, rows[row]);
            }
        });
        for (std::size_t row = 0; row < rows.size(); ++row) {
            outcome_.cutCells += cutCells[row];
            if (rows[row].empty()) continue;
            outcome_.triangles += static_cast<long long>(rows[row].size());
            if (!sink_.addTriangles(rows[row].data(), rows[row].size())) {
                outcome_.result = MeshOutcome::Result::SinkFailed;
                return false;
            }
        }
        return true;
    }

    MeshDistanceField& field_;
    const MeshSettings& settings_;
    MeshSink& sink_;
    MeshGrid grid_;
    WorkerPool pool_;
    int n_ = 0;
    double normalStep_ = 0.0;
    std::vector<double> coordinate_;
    Layer current_, next_;
    Slab slab_;
    MeshOutcome outcome_;
};

}  // namespace

MeshOutcome polygonize(MeshDistanceField& field, const MeshSettings& settings, MeshSink& sink)
{
    Polygonizer polygonizer(field, settings, sink);
    return polygonizer.run();
}
