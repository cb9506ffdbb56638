#pragma once

#include "model/records/custom_path.h"

namespace hmi {

// Node edits of the path node editor. Each refuses, leaving the path unchanged, when the path is
// not valid or the edit is out of range.

// Moves node i to p (clamped to the box), carrying the control points of the curves at its two
// sides by the same offset; false when nothing moved.
bool MovePathNode(HmiCustomPath& path, int node, HmiPathPoint p);

// Splits segment s at t (strictly between 1e-4 and 0.9999) with a new node; a curved segment is
// split so that its shape stays. Returns the new node's index, or -1.
int InsertPathNode(HmiCustomPath& path, int segment, float t);

// Inserts a node on the segment nearest to p; -1 when refused, also when p projects onto a node.
int InsertPathNodeNear(HmiCustomPath& path, HmiPathPoint p);

// Removes node i, above the minimum count; the merged segment becomes straight.
bool RemovePathNode(HmiCustomPath& path, int node);

// Adds a small square hole at the first spot of a 7 x 7 grid where the path's mesh stays valid;
// false, with the path unchanged, when there is none.
bool PlaceNewPathHole(HmiCustomPath& path);

}  // namespace hmi
