#pragma once
// How the platform spells file names. Settings hold Windows paths (backslash separators); on a
// platform whose separator is "/", a backslash in such a path is taken as a separator too.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane::platform {

// The separator that `BaseDir` ends with and that joins local paths.
extern const char kPathSeparator;

// True where file names are UTF-8 (manifest paths are Windows-1251 and are converted for them).
extern const bool kUtf8FileNames;

// The path with every folder separator spelled the platform's way.
std::string WithNativeSeparators(std::string_view path);

// The length of the folder part of `path`, up to and including its last separator (or a drive
// colon where the platform has drives); 0 when there is none.
std::size_t FolderPartLength(std::string_view path);

// A file name in the bytes that this layer's file functions take (the ANSI code page on Windows,
// the bytes as they stand elsewhere) and the same name as a std::filesystem path, both ways.
std::string ToPlatformName(const std::filesystem::path& path);
std::filesystem::path FromPlatformName(std::string_view name);

}  // namespace tolvane::platform
