#pragma once
// Manifest and settings paths (Windows-1251, "\" between folders) as local file names and as URLs.

#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// The local name of a relative manifest path: on a platform that names files in UTF-8 the bytes
// are converted and "\" becomes "/"; elsewhere the path stands as it is.
std::string LocalName(std::string_view manifest_path);

// A local file name as Windows-1251 text, for the messages that name it.
std::string LocalNameToCp1251(std::string_view local_name);

// A URL path made of the bytes of `path`: letters, digits, "-._~/" stay, every other byte is
// written as %XX.
std::string PercentEncode(std::string_view path);

// `url` without the user name and password that it may carry: what is shown or written of a URL.
std::string WithoutCredentials(const std::string& url);

// The first folder of `folders` (a relative manifest path of folders only), from its first part
// down, that is a link in the game folder `base_dir` (its separator included), named as the
// manifest names it ("backup\system"); none when no folder on the way is one. A folder not there
// yet ends the look: what is made below it is made anew, never through a link.
std::optional<std::string> LinkOnTheWay(const std::string& base_dir, std::string_view folders);

// The folder part of a local name, its separator included ("" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace tolvane
