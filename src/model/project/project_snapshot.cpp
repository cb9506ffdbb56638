#include "model/project/project_snapshot.h"

bool ProjectSnapshot::operator==(const ProjectSnapshot& other) const {
    // Tuple equality compares member by member and stops at the first difference; std::vector
    // compares sizes before elements, and the record equalities compare floats exactly.
    return SnapshotMembers(*this) == SnapshotMembers(other);
}
