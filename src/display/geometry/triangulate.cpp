#include "display/geometry/triangulate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace hmi {
namespace {

constexpr std::int32_t kNotIndexed = -1;
constexpr std::int32_t kStray = -2;

struct Node {
    std::uint32_t i = 0;
    double x = 0.0;
    double y = 0.0;
    Node* prev = nullptr;
    Node* next = nullptr;
    // The node's entry in the spatial index, kNotIndexed while it has none and kStray while it is
    // on the list of nodes that turned reflex after indexing.
    std::int32_t slot = kNotIndexed;
    bool steiner = false;
};

// One entry of the spatial index: a copy of the coordinates, so that the ear test scans
// contiguous memory. An entry whose node left the ring or turned convex gets a NaN x, which no
// box test passes.
struct IndexEntry {
    double x = 0.0;
    double y = 0.0;
    Node* node = nullptr;
};

// Nodes come from blocks sized from the input. The blocks stay for the next run, which would
// otherwise have the system map and fault in fresh pages each time: on a busy machine that cost
// most of a run and varied with the load.
class NodePool {
public:
    // Starts over for a run that needs about `nodes` nodes.
    void Reset(std::size_t nodes) {
        const std::size_t wanted = std::max<std::size_t>(nodes, 1);
        if (wanted > block_size_) {
            blocks_.clear();
            block_size_ = wanted;
        }
        block_ = 0;
        used_ = 0;
    }

    // Gives the memory back when it is larger than a usual run needs.
    void Trim(std::size_t kept_nodes) {
        if (block_size_ * blocks_.size() <= kept_nodes) return;
        blocks_.clear();
        block_size_ = 1;
    }

    Node* Make(std::uint32_t i, double x, double y) {
        if (used_ == block_size_) {
            ++block_;
            used_ = 0;
        }
        if (block_ == blocks_.size()) blocks_.push_back(std::make_unique_for_overwrite<Node[]>(block_size_));
        Node* node = &blocks_[block_][used_++];
        *node = Node{};
        node->i = i;
        node->x = x;
        node->y = y;
        return node;
    }

private:
    std::vector<std::unique_ptr<Node[]>> blocks_;
    std::size_t block_size_ = 1;
    std::size_t block_ = 0;
    std::size_t used_ = 0;
};

double Area(const Node* p, const Node* q, const Node* r) {
    return (q->y - p->y) * (r->x - q->x) - (q->x - p->x) * (r->y - q->y);
}

bool Equals(const Node* a, const Node* b) { return a->x == b->x && a->y == b->y; }

int Sign(double v) { return (v > 0.0) - (v < 0.0); }

bool PointInTriangle(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
    return (cx - px) * (ay - py) >= (ax - px) * (cy - py) && (ax - px) * (by - py) >= (bx - px) * (ay - py) &&
           (bx - px) * (cy - py) >= (cx - px) * (by - py);
}

// The same test with every comparison made, for the hot loop of the indexed ear test.
bool PointInTriangleFlat(double ax, double ay, double bx, double by, double cx, double cy, double px, double py) {
    return ((cx - px) * (ay - py) >= (ax - px) * (cy - py)) & ((ax - px) * (by - py) >= (bx - px) * (ay - py)) &
           ((bx - px) * (cy - py) >= (cx - px) * (by - py));
}

// q lies within the bounding box of p and r (called for collinear points only).
bool OnSegment(const Node* p, const Node* q, const Node* r) {
    return q->x <= std::max(p->x, r->x) && q->x >= std::min(p->x, r->x) && q->y <= std::max(p->y, r->y) &&
           q->y >= std::min(p->y, r->y);
}

bool Intersects(const Node* p1, const Node* q1, const Node* p2, const Node* q2) {
    const int o1 = Sign(Area(p1, q1, p2));
    const int o2 = Sign(Area(p1, q1, q2));
    const int o3 = Sign(Area(p2, q2, p1));
    const int o4 = Sign(Area(p2, q2, q1));
    if (o1 != o2 && o3 != o4) return true;
    if (o1 == 0 && OnSegment(p1, p2, q1)) return true;
    if (o2 == 0 && OnSegment(p1, q2, q1)) return true;
    if (o3 == 0 && OnSegment(p2, p1, q2)) return true;
    if (o4 == 0 && OnSegment(p2, q1, q2)) return true;
    return false;
}

bool IntersectsPolygon(const Node* a, const Node* b) {
    const Node* p = a;
    do {
        if (p->i != a->i && p->next->i != a->i && p->i != b->i && p->next->i != b->i && Intersects(p, p->next, a, b))
            return true;
        p = p->next;
    } while (p != a);
    return false;
}

bool LocallyInside(const Node* a, const Node* b) {
    return Area(a->prev, a, a->next) < 0.0 ? Area(a, b, a->next) >= 0.0 && Area(a, a->prev, b) >= 0.0
                                           : Area(a, b, a->prev) < 0.0 || Area(a, a->next, b) < 0.0;
}

bool MiddleInside(const Node* a, const Node* b) {
    const Node* p = a;
    bool inside = false;
    const double px = (a->x + b->x) / 2.0;
    const double py = (a->y + b->y) / 2.0;
    do {
        if (((p->y > py) != (p->next->y > py)) && p->next->y != p->y &&
            (px < (p->next->x - p->x) * (py - p->y) / (p->next->y - p->y) + p->x))
            inside = !inside;
        p = p->next;
    } while (p != a);
    return inside;
}

bool IsValidDiagonal(const Node* a, const Node* b) {
    return a->next->i != b->i && a->prev->i != b->i && !IntersectsPolygon(a, b) &&
           ((LocallyInside(a, b) && LocallyInside(b, a) && MiddleInside(a, b) &&
             (Area(a->prev, a, b->prev) != 0.0 || Area(a, b->prev, b) != 0.0)) ||
            (Equals(a, b) && Area(a->prev, a, a->next) > 0.0 && Area(b->prev, b, b->next) > 0.0));
}

bool SectorContainsSector(const Node* m, const Node* p) {
    return Area(m->prev, m, p->prev) < 0.0 && Area(p->next, m, m->next) < 0.0;
}

void RemoveNode(Node* p) {
    p->next->prev = p->prev;
    p->prev->next = p->next;
}

Node* GetLeftmost(Node* start) {
    Node* p = start;
    Node* leftmost = start;
    do {
        if (p->x < leftmost->x || (p->x == leftmost->x && p->y < leftmost->y)) leftmost = p;
        p = p->next;
    } while (p != start);
    return leftmost;
}

class Triangulator {
public:
    std::vector<std::uint32_t> Run(const std::vector<TriangulatorRing>& rings);

private:
    Node* LinkedList(const TriangulatorRing& ring, bool clockwise);
    Node* InsertNode(std::uint32_t i, const TriangulatorPoint& point, Node* last);
    Node* FilterPoints(Node* start, Node* end = nullptr);
    Node* SplitPolygon(Node* a, Node* b);
    Node* EliminateHoles(const std::vector<TriangulatorRing>& rings, Node* outer);
    Node* EliminateHole(Node* hole, Node* outer);
    Node* FindHoleBridge(Node* hole, Node* outer);
    void EarcutLinked(Node* ear, int pass);
    bool IsEar(Node* ear) const;
    bool IsEarIndexed(Node* ear) const;
    Node* CureLocalIntersections(Node* start);
    void SplitEarcut(Node* start);
    void IndexCurve(Node* start);
    void Remove(Node* p);
    void Unindex(Node* p);
    void Reclassify(Node* p);
    void Compact();
    // Frees what a run left that is larger than a usual run needs.
    void Release();
    std::uint32_t CellOf(double x, double y) const;
    void Emit(const Node* a, const Node* b, const Node* c) {
        indices_.push_back(a->i);
        indices_.push_back(b->i);
        indices_.push_back(c->i);
    }

    std::vector<std::uint32_t> indices_;
    std::uint32_t vertices_ = 0;
    bool indexed_ = false;
    double min_x_ = 0.0;
    double min_y_ = 0.0;
    double inv_size_ = 0.0;
    // The spatial index of the ring being cut (rebuilt in pass 0). Only a reflex or flat corner
    // can block an ear, so only those are indexed, and a corner leaves the index when cutting
    // makes it convex. It is a grid of 2^cell_bits_ cells a side over the scaled coordinates
    // 0..32767, its entries grouped by cell (row by row), with a count of the dead entries. A
    // convex corner that cutting makes flat or reflex (only where the ring touches or crosses
    // itself) joins the strays, which every ear test scans whole.
    bool index_live_ = false;
    int cell_bits_ = 0;
    std::vector<IndexEntry> entries_;
    std::vector<std::uint32_t> cell_start_;
    std::size_t dead_entries_ = 0;
    std::vector<std::uint32_t> next_free_;
    std::vector<Node*> strays_;
    // The holes' leftmost nodes, in the order they are bridged.
    std::vector<Node*> holes_;
    NodePool pool_;
};

// Keeps the memory of a run up to this many nodes for the next one.
constexpr std::size_t kKeptNodes = std::size_t{1} << 16;

void Triangulator::Release() {
    pool_.Trim(kKeptNodes * 3 / 2);
    if (entries_.capacity() > kKeptNodes) std::vector<IndexEntry>().swap(entries_);
    if (cell_start_.capacity() > kKeptNodes) std::vector<std::uint32_t>().swap(cell_start_);
    if (next_free_.capacity() > kKeptNodes) std::vector<std::uint32_t>().swap(next_free_);
    if (strays_.capacity() > kKeptNodes) std::vector<Node*>().swap(strays_);
    if (holes_.capacity() > kKeptNodes) std::vector<Node*>().swap(holes_);
}

std::vector<std::uint32_t> Triangulator::Run(const std::vector<TriangulatorRing>& rings) {
    indices_.clear();
    vertices_ = 0;
    index_live_ = false;
    if (rings.empty()) return {};

    std::size_t points = 0;
    for (const TriangulatorRing& ring : rings) points += ring.size();
    indexed_ = points > 80;
    // Bridges and splits copy a few nodes; a polygon of n points and h holes gives n + 2h - 2
    // triangles, so the indices are reserved once.
    pool_.Reset(points + points / 2);
    indices_.reserve(3 * (points + 2 * rings.size()));

    Node* outer = LinkedList(rings[0], true);
    if (outer == nullptr || outer->prev == outer->next) {
        Release();
        return {};
    }
    if (rings.size() > 1) outer = EliminateHoles(rings, outer);

    if (indexed_) {
        double max_x = outer->x;
        double max_y = outer->y;
        min_x_ = outer->x;
        min_y_ = outer->y;
        const Node* p = outer;
        do {
            min_x_ = std::min(min_x_, p->x);
            min_y_ = std::min(min_y_, p->y);
            max_x = std::max(max_x, p->x);
            max_y = std::max(max_y, p->y);
            p = p->next;
        } while (p != outer);
        const double size = std::max(max_x - min_x_, max_y - min_y_);
        inv_size_ = size != 0.0 ? 32767.0 / size : 0.0;
    }

    EarcutLinked(outer, 0);
    Release();
    return std::move(indices_);
}

Node* Triangulator::InsertNode(std::uint32_t i, const TriangulatorPoint& point, Node* last) {
    Node* p = pool_.Make(i, point.x, point.y);
    if (last == nullptr) {
        p->prev = p;
        p->next = p;
    } else {
        p->next = last->next;
        p->prev = last;
        last->next->prev = p;
        last->next = p;
    }
    return p;
}

Node* Triangulator::LinkedList(const TriangulatorRing& ring, bool clockwise) {
    const std::size_t n = ring.size();
    double sum = 0.0;
    for (std::size_t i = 0, j = n > 0 ? n - 1 : 0; i < n; j = i++) {
        sum += (ring[j].x - ring[i].x) * (ring[i].y + ring[j].y);
    }
    Node* last = nullptr;
    if (clockwise == (sum > 0.0)) {
        for (std::size_t i = 0; i < n; ++i) last = InsertNode(vertices_ + static_cast<std::uint32_t>(i), ring[i], last);
    } else {
        for (std::size_t i = n; i-- > 0;) last = InsertNode(vertices_ + static_cast<std::uint32_t>(i), ring[i], last);
    }
    if (last != nullptr && Equals(last, last->next)) {
        Remove(last);
        last = last->next;
    }
    vertices_ += static_cast<std::uint32_t>(n);
    return last;
}

// Drops duplicate and collinear nodes; returns a node still in the ring.
Node* Triangulator::FilterPoints(Node* start, Node* end) {
    if (start == nullptr) return start;
    if (end == nullptr) end = start;
    Node* p = start;
    bool again;
    do {
        again = false;
        if (!p->steiner && (Equals(p, p->next) || Area(p->prev, p, p->next) == 0.0)) {
            Remove(p);
            p = end = p->prev;
            if (p == p->next) break;
            again = true;
        } else {
            p = p->next;
        }
    } while (again || p != end);
    return end;
}

// Cuts the ring along a-b into two rings; returns the copy of b that starts the second one.
Node* Triangulator::SplitPolygon(Node* a, Node* b) {
    Node* a2 = pool_.Make(a->i, a->x, a->y);
    Node* b2 = pool_.Make(b->i, b->x, b->y);
    Node* an = a->next;
    Node* bp = b->prev;
    a->next = b;
    b->prev = a;
    a2->next = an;
    an->prev = a2;
    b2->next = a2;
    a2->prev = b2;
    bp->next = b2;
    b2->prev = bp;
    return b2;
}

Node* Triangulator::EliminateHoles(const std::vector<TriangulatorRing>& rings, Node* outer) {
    holes_.clear();
    for (std::size_t r = 1; r < rings.size(); ++r) {
        Node* list = LinkedList(rings[r], false);
        if (list == nullptr) continue;
        if (list == list->next) list->steiner = true;
        holes_.push_back(GetLeftmost(list));
    }
    std::sort(holes_.begin(), holes_.end(), [](const Node* a, const Node* b) { return a->x < b->x; });
    for (Node* hole : holes_) outer = EliminateHole(hole, outer);
    return outer;
}

Node* Triangulator::EliminateHole(Node* hole, Node* outer) {
    Node* bridge = FindHoleBridge(hole, outer);
    if (bridge == nullptr) return outer;
    Node* bridge_reverse = SplitPolygon(bridge, hole);
    FilterPoints(bridge_reverse, bridge_reverse->next);
    return FilterPoints(bridge, bridge->next);
}

Node* Triangulator::FindHoleBridge(Node* hole, Node* outer) {
    Node* p = outer;
    const double hx = hole->x;
    const double hy = hole->y;
    double qx = -std::numeric_limits<double>::infinity();
    Node* m = nullptr;
    // The nearest outer edge to the left on the hole's horizontal; its end with the smaller x is
    // the first candidate.
    do {
        if (hy <= p->y && hy >= p->next->y && p->next->y != p->y) {
            const double x = p->x + (hy - p->y) * (p->next->x - p->x) / (p->next->y - p->y);
            if (x <= hx && x > qx) {
                qx = x;
                m = p->x < p->next->x ? p : p->next;
                if (x == hx) return m;
            }
        }
        p = p->next;
    } while (p != outer);
    if (m == nullptr) return nullptr;

    // A node inside the triangle (hole point, crossing, candidate) would block the bridge: take the
    // one with the smallest angle to the ray instead.
    const Node* stop = m;
    const double mx = m->x;
    const double my = m->y;
    double tan_min = std::numeric_limits<double>::infinity();
    p = m;
    do {
        if (hx >= p->x && p->x >= mx && hx != p->x &&
            PointInTriangle(hy < my ? hx : qx, hy, mx, my, hy < my ? qx : hx, hy, p->x, p->y)) {
            const double tan = std::abs(hy - p->y) / (hx - p->x);
            if (LocallyInside(p, hole) &&
                (tan < tan_min || (tan == tan_min && (p->x > m->x || (p->x == m->x && SectorContainsSector(m, p)))))) {
                m = p;
                tan_min = tan;
            }
        }
        p = p->next;
    } while (p != stop);
    return m;
}

void Triangulator::EarcutLinked(Node* ear, int pass) {
    if (ear == nullptr) return;
    if (pass == 0 && indexed_) IndexCurve(ear);
    Node* stop = ear;
    while (ear->prev != ear->next) {
        Node* prev = ear->prev;
        Node* next = ear->next;
        if (indexed_ ? IsEarIndexed(ear) : IsEar(ear)) {
            Emit(prev, ear, next);
            Remove(ear);
            ear = next->next;
            stop = next->next;
            continue;
        }
        ear = next;
        if (ear == stop) {
            if (pass == 0) {
                EarcutLinked(FilterPoints(ear), 1);
            } else if (pass == 1) {
                EarcutLinked(CureLocalIntersections(FilterPoints(ear)), 2);
            } else {
                SplitEarcut(ear);
            }
            break;
        }
    }
}

bool Triangulator::IsEar(Node* ear) const {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    if (Area(a, b, c) >= 0.0) return false;
    for (const Node* p = c->next; p != a; p = p->next) {
        if (PointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) && Area(p->prev, p, p->next) >= 0.0)
            return false;
    }
    return true;
}

// Only nodes inside the triangle's bounding box can block it: the grid hands over those of the
// cells the box covers, one contiguous run of entries per grid row.
bool Triangulator::IsEarIndexed(Node* ear) const {
    const Node* a = ear->prev;
    const Node* b = ear;
    const Node* c = ear->next;
    if (Area(a, b, c) >= 0.0) return false;
    const double min_tx = std::min({a->x, b->x, c->x});
    const double min_ty = std::min({a->y, b->y, c->y});
    const double max_tx = std::max({a->x, b->x, c->x});
    const double max_ty = std::max({a->y, b->y, c->y});
    const std::uint32_t side = 1u << cell_bits_;
    const std::uint32_t low = CellOf(min_tx, min_ty);
    const std::uint32_t high = CellOf(max_tx, max_ty);
    for (std::uint32_t row = low / side; row <= high / side; ++row) {
        const std::uint32_t end = cell_start_[row * side + high % side + 1];
        for (std::uint32_t e = cell_start_[row * side + low % side]; e < end; ++e) {
            const IndexEntry& entry = entries_[e];
            // Evaluated whole without branching: which entries pass is hard to predict, and a
            // mispredicted branch costs more than the arithmetic it would skip.
            const bool in_box = (entry.x >= min_tx) & (entry.x <= max_tx) & (entry.y >= min_ty) & (entry.y <= max_ty);
            if (!(in_box & PointInTriangleFlat(a->x, a->y, b->x, b->y, c->x, c->y, entry.x, entry.y))) continue;
            const Node* p = entry.node;
            if (p == a || p == b || p == c) continue;
            if (Area(p->prev, p, p->next) >= 0.0) return false;
        }
    }
    for (const Node* p : strays_) {
        const bool in_box = p->x >= min_tx && p->x <= max_tx && p->y >= min_ty && p->y <= max_ty;
        if (in_box && p != a && p != b && p != c && PointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
            Area(p->prev, p, p->next) >= 0.0)
            return false;
    }
    return true;
}

// Cuts away the small loops where a ring crosses itself at neighbouring edges.
Node* Triangulator::CureLocalIntersections(Node* start) {
    Node* p = start;
    do {
        Node* a = p->prev;
        Node* b = p->next->next;
        if (!Equals(a, b) && Intersects(a, p, p->next, b) && LocallyInside(a, b) && LocallyInside(b, a)) {
            Emit(a, p, b);
            Remove(p);
            Remove(p->next);
            p = start = b;
        }
        p = p->next;
    } while (p != start);
    return FilterPoints(p);
}

void Triangulator::SplitEarcut(Node* start) {
    Node* a = start;
    do {
        Node* b = a->next->next;
        while (b != a->prev) {
            if (a->i != b->i && IsValidDiagonal(a, b)) {
                Node* c = SplitPolygon(a, b);
                a = FilterPoints(a, a->next);
                c = FilterPoints(c, c->next);
                EarcutLinked(a, 0);
                EarcutLinked(c, 0);
                return;
            }
            b = b->next;
        }
        a = a->next;
    } while (a != start);
}

// Sorts the ring's reflex and flat corners into grid cells, about four a cell.
void Triangulator::IndexCurve(Node* start) {
    std::size_t count = 0;
    Node* p = start;
    do {
        const bool reflex = Area(p->prev, p, p->next) >= 0.0;
        count += reflex;
        p->slot = reflex ? 0 : kNotIndexed;
        p = p->next;
    } while (p != start);
    cell_bits_ = 0;
    while (cell_bits_ < 15 && (std::size_t{1} << (2 * cell_bits_)) * 4 < count) ++cell_bits_;
    const std::size_t cells = std::size_t{1} << (2 * cell_bits_);
    cell_start_.assign(cells + 1, 0);
    do {
        if (p->slot != kNotIndexed) ++cell_start_[CellOf(p->x, p->y) + 1];
        p = p->next;
    } while (p != start);
    for (std::size_t cell = 0; cell < cells; ++cell) cell_start_[cell + 1] += cell_start_[cell];
    entries_.resize(count);
    next_free_.assign(cell_start_.begin(), cell_start_.end() - 1);
    do {
        if (p->slot != kNotIndexed) {
            const std::uint32_t slot = next_free_[CellOf(p->x, p->y)]++;
            entries_[slot] = {p->x, p->y, p};
            p->slot = static_cast<std::int32_t>(slot);
        }
        p = p->next;
    } while (p != start);
    dead_entries_ = 0;
    strays_.clear();
    index_live_ = true;
}

// Takes the node out of its ring and out of the spatial index; its neighbours' corners change.
void Triangulator::Remove(Node* p) {
    RemoveNode(p);
    if (!index_live_) return;
    Unindex(p);
    Reclassify(p->prev);
    Reclassify(p->next);
}

// A node's slot may be left from an index of a larger ring that was split since: it counts only
// when its entry names the node.
void Triangulator::Unindex(Node* p) {
    if (p->slot == kStray) {
        const auto stray = std::find(strays_.begin(), strays_.end(), p);
        if (stray != strays_.end()) strays_.erase(stray);
    } else if (p->slot >= 0 && static_cast<std::size_t>(p->slot) < entries_.size() && entries_[p->slot].node == p) {
        entries_[p->slot].x = std::numeric_limits<double>::quiet_NaN();
        if (++dead_entries_ * 4 > entries_.size()) Compact();
    }
    p->slot = kNotIndexed;
}

// Keeps the node indexed exactly while its corner can block an ear.
void Triangulator::Reclassify(Node* p) {
    const bool reflex = Area(p->prev, p, p->next) >= 0.0;
    const bool indexed = p->slot == kStray || (p->slot >= 0 && static_cast<std::size_t>(p->slot) < entries_.size() &&
                                               entries_[p->slot].node == p);
    if (reflex == indexed) return;
    if (reflex) {
        p->slot = kStray;
        strays_.push_back(p);
    } else {
        Unindex(p);
    }
}

// Drops the dead entries once they are a quarter of all, so scans stay short. Entries keep their
// cell order, so the cells' starts are counted again on the way.
void Triangulator::Compact() {
    std::uint32_t kept = 0;
    for (std::size_t cell = 0; cell + 1 < cell_start_.size(); ++cell) {
        const std::uint32_t begin = cell_start_[cell];
        const std::uint32_t end = cell_start_[cell + 1];
        cell_start_[cell] = kept;
        for (std::uint32_t e = begin; e < end; ++e) {
            if (std::isnan(entries_[e].x)) continue;
            entries_[e].node->slot = static_cast<std::int32_t>(kept);
            entries_[kept++] = entries_[e];
        }
    }
    cell_start_.back() = kept;
    entries_.resize(kept);
    dead_entries_ = 0;
}

// The grid cell of a point: its coordinates scaled into 0..32767 over the outer list's bounding
// box (a non-finite coordinate lands in the first cell), cut to `cell_bits_` bits, row by row.
std::uint32_t Triangulator::CellOf(double x, double y) const {
    const auto scaled = [this](double v, double minimum) {
        const double s = (v - minimum) * inv_size_;
        return s >= 0.0 ? static_cast<std::uint32_t>(std::min(s, 32767.0)) >> (15 - cell_bits_) : 0u;
    };
    return (scaled(y, min_y_) << cell_bits_) | scaled(x, min_x_);
}

}  // namespace

std::vector<std::uint32_t> Triangulate(const std::vector<TriangulatorRing>& rings) {
    // Kept per thread, so that a run finds the memory of the one before.
    thread_local Triangulator triangulator;
    return triangulator.Run(rings);
}

}  // namespace hmi
