#include "display/geometry/triangulate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace hmi {
namespace {

struct Node {
  std::uint32_t i = 0;
  double x = 0.0;
  double y = 0.0;
  Node* prev = nullptr;
  Node* next = nullptr;
  std::int32_t z = 0;
  Node* prev_z = nullptr;
  Node* next_z = nullptr;
  bool steiner = false;
};

// Nodes come from blocks sized from the input and are released together when the run ends.
class NodePool {
public:
  void Reset(std::size_t block_size) {
    blocks_.clear();
    block_size_ = std::max<std::size_t>(block_size, 1);
    used_ = block_size_;
  }

  Node* Make(std::uint32_t i, double x, double y) {
    if (used_ == block_size_) {
      blocks_.push_back(std::make_unique<Node[]>(block_size_));
      used_ = 0;
    }
    Node* node = &blocks_.back()[used_++];
    node->i = i;
    node->x = x;
    node->y = y;
    return node;
  }

private:
  std::vector<std::unique_ptr<Node[]>> blocks_;
  std::size_t block_size_ = 1;
  std::size_t used_ = 1;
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
  if (p->prev_z != nullptr) p->prev_z->next_z = p->next_z;
  if (p->next_z != nullptr) p->next_z->prev_z = p->prev_z;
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

// Merge sort of the z-order list, bottom up; returns the new head.
Node* SortLinked(Node* list) {
  int merges = 0;
  std::size_t in_size = 1;
  do {
    Node* p = list;
    list = nullptr;
    Node* tail = nullptr;
    merges = 0;
    while (p != nullptr) {
      ++merges;
      Node* q = p;
      std::size_t p_size = 0;
      for (std::size_t i = 0; i < in_size; ++i) {
        ++p_size;
        q = q->next_z;
        if (q == nullptr) break;
      }
      std::size_t q_size = in_size;
      while (p_size > 0 || (q_size > 0 && q != nullptr)) {
        Node* e;
        if (p_size != 0 && (q_size == 0 || q == nullptr || p->z <= q->z)) {
          e = p;
          p = p->next_z;
          --p_size;
        } else {
          e = q;
          q = q->next_z;
          --q_size;
        }
        if (tail != nullptr) tail->next_z = e;
        else list = e;
        e->prev_z = tail;
        tail = e;
      }
      p = q;
    }
    tail->next_z = nullptr;
    in_size *= 2;
  } while (merges > 1);
  return list;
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
  bool IsEarHashed(Node* ear) const;
  Node* CureLocalIntersections(Node* start);
  void SplitEarcut(Node* start);
  void IndexCurve(Node* start);
  std::int32_t ZOrder(double x, double y) const;
  void Emit(const Node* a, const Node* b, const Node* c) {
    indices_.push_back(a->i);
    indices_.push_back(b->i);
    indices_.push_back(c->i);
  }

  std::vector<std::uint32_t> indices_;
  std::uint32_t vertices_ = 0;
  bool hashing_ = false;
  double min_x_ = 0.0;
  double min_y_ = 0.0;
  double inv_size_ = 0.0;
  NodePool pool_;
};

std::vector<std::uint32_t> Triangulator::Run(const std::vector<TriangulatorRing>& rings) {
  indices_.clear();
  vertices_ = 0;
  if (rings.empty()) return {};

  std::int64_t budget = 80;
  std::size_t counted = 0;
  for (std::size_t r = 0; budget >= 0 && r < rings.size(); ++r) {
    budget -= static_cast<std::int64_t>(rings[r].size());
    counted += rings[r].size();
  }
  hashing_ = budget < 0;
  pool_.Reset(counted * 3 / 2);
  indices_.reserve(counted + rings[0].size());

  Node* outer = LinkedList(rings[0], true);
  if (outer == nullptr || outer->prev == outer->next) {
    pool_.Reset(1);
    return {};
  }
  if (rings.size() > 1) outer = EliminateHoles(rings, outer);

  if (hashing_) {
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
  pool_.Reset(1);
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
    RemoveNode(last);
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
      RemoveNode(p);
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
  std::vector<Node*> queue;
  queue.reserve(rings.size() - 1);
  for (std::size_t r = 1; r < rings.size(); ++r) {
    Node* list = LinkedList(rings[r], false);
    if (list == nullptr) continue;
    if (list == list->next) list->steiner = true;
    queue.push_back(GetLeftmost(list));
  }
  std::sort(queue.begin(), queue.end(), [](const Node* a, const Node* b) { return a->x < b->x; });
  for (Node* hole : queue) outer = EliminateHole(hole, outer);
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
  if (pass == 0 && hashing_) IndexCurve(ear);
  Node* stop = ear;
  while (ear->prev != ear->next) {
    Node* prev = ear->prev;
    Node* next = ear->next;
    if (hashing_ ? IsEarHashed(ear) : IsEar(ear)) {
      Emit(prev, ear, next);
      RemoveNode(ear);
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

bool Triangulator::IsEarHashed(Node* ear) const {
  const Node* a = ear->prev;
  const Node* b = ear;
  const Node* c = ear->next;
  if (Area(a, b, c) >= 0.0) return false;
  const double min_tx = std::min({a->x, b->x, c->x});
  const double min_ty = std::min({a->y, b->y, c->y});
  const double max_tx = std::max({a->x, b->x, c->x});
  const double max_ty = std::max({a->y, b->y, c->y});
  const std::int32_t min_z = ZOrder(min_tx, min_ty);
  const std::int32_t max_z = ZOrder(max_tx, max_ty);
  const auto blocks = [&](const Node* p) {
    return p != a && p != c && PointInTriangle(a->x, a->y, b->x, b->y, c->x, c->y, p->x, p->y) &&
           Area(p->prev, p, p->next) >= 0.0;
  };
  for (const Node* p = ear->next_z; p != nullptr && p->z <= max_z; p = p->next_z) {
    if (blocks(p)) return false;
  }
  for (const Node* p = ear->prev_z; p != nullptr && p->z >= min_z; p = p->prev_z) {
    if (blocks(p)) return false;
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
      RemoveNode(p);
      RemoveNode(p->next);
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

void Triangulator::IndexCurve(Node* start) {
  Node* p = start;
  do {
    if (p->z == 0) p->z = ZOrder(p->x, p->y);
    p->prev_z = p->prev;
    p->next_z = p->next;
    p = p->next;
  } while (p != start);
  p->prev_z->next_z = nullptr;
  p->prev_z = nullptr;
  SortLinked(p);
}

std::int32_t Triangulator::ZOrder(double x, double y) const {
  auto spread = [](std::int32_t v) {
    v = (v | (v << 8)) & 0x00FF00FF;
    v = (v | (v << 4)) & 0x0F0F0F0F;
    v = (v | (v << 2)) & 0x33333333;
    v = (v | (v << 1)) & 0x55555555;
    return v;
  };
  // Points of the outer list map into 0..32767; the clamp only keeps a non-finite coordinate from
  // an undefined conversion.
  const auto cell = [](double v) { return v >= 0.0 ? static_cast<std::int32_t>(std::min(v, 32767.0)) : 0; };
  return spread(cell((x - min_x_) * inv_size_)) | (spread(cell((y - min_y_) * inv_size_)) << 1);
}

}  // namespace

std::vector<std::uint32_t> Triangulate(const std::vector<TriangulatorRing>& rings) {
  Triangulator triangulator;
  return triangulator.Run(rings);
}

}  // namespace hmi
