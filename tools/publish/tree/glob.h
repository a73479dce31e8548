#pragma once
// Shell-style patterns for the operator's --critical option, matched against a published path
// written with "/": "*" and "?" stay inside one folder, "**" crosses folders.

#include <string_view>

namespace tolvane::publish {

bool GlobMatch(std::string_view pattern, std::string_view path);

}  // namespace tolvane::publish
