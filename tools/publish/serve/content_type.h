#pragma once
// The Content-Type a local server sends for a file of the tree or of a news page, by its
// extension: what a browser needs to show a page (html, css, scripts, images, text); anything
// else is a download. Any thread.

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

namespace tolvane::publish {

std::string_view ContentTypeOf(const std::filesystem::path& file);

// How much of a text file is read to tell its character set.
inline constexpr std::size_t kCharsetSample = 64 * 1024;

// ContentTypeOf, with "; charset=utf-8" for a text whose first bytes (up to kCharsetSample, read
// from `content` only for a text) are UTF-8 beyond ASCII: a browser would read a page without a
// charset as Windows-1252 and show Russian as gibberish. A page in Windows-1251 is never valid
// UTF-8 beyond ASCII, so its own <meta charset> still decides.
std::string ContentTypeOf(const std::filesystem::path& file, std::istream& content);

}  // namespace tolvane::publish
