/*
 * Searches a tag list linearly by id; the mutable overload reuses the const one and may cast back
 * because its own list is mutable.
 */
#include "runtime/tag_lookup.h"

#include <algorithm>
#include <utility>

const HmiTag* FindTag(const std::vector<HmiTag>& tags, int id)
{
    const auto found = std::find_if(tags.begin(), tags.end(), [id](const HmiTag& tag) { return tag.id == id; });
    return found == tags.end() ? nullptr : &*found;
}

HmiTag* FindTag(std::vector<HmiTag>& tags, int id)
{
    return const_cast<HmiTag*>(FindTag(std::as_const(tags), id));
}
