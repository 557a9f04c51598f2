#pragma once

#include "domain/library_tree.h"
#include "store/records.h"

#include <vector>

namespace satzwerk::server
{

// What a member of staff sees: every folder shared with them, with all that
// lies below it, and every snippet shared on its own, each together with the
// folders above it. Folders that hold nothing visible are left out; the
// order of every list is kept.
std::vector<LibFolder> visible_library(const std::vector<LibFolder>& library, const std::vector<Share>& shares);

} // namespace satzwerk::server
