#pragma once

#include <string>
#include <vector>

namespace hmi::exchange {

// A package or component names its pictures inside itself, as the writer makes them: a reference
// to an absolute path would name a file of the importing machine, which the next save or export
// would then copy. The first such reference; empty when there is none.
std::string AbsolutePictureReference(const std::vector<std::string>& references);

}  // namespace hmi::exchange
