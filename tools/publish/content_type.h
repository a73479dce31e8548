#pragma once
// The Content-Type a local server sends for a file of the tree or of a news page, by its
// extension: what a browser needs to show a page (html, css, scripts, images, text); anything
// else is a download. Any thread.

#include <filesystem>
#include <string_view>

namespace tolvane::publish {

std::string_view ContentTypeOf(const std::filesystem::path& file);

}  // namespace tolvane::publish
