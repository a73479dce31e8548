#pragma once
// Manifest and settings paths (Windows-1251, "\" between folders) as local file names and as URLs.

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

// The folder part of a local name, its separator included ("" for a bare name).
std::string FolderOf(const std::string& path);

}  // namespace tolvane
