#pragma once
// A row as the tools move it: each cell a text, or nothing for NULL.

#include <optional>
#include <string>
#include <vector>

namespace vnsim::tools
{

using Cell = std::optional<std::string>;
using Row = std::vector<Cell>;

} // namespace vnsim::tools
