#pragma once
// How the platform spells file names. Settings hold Windows paths (backslash separators); on a
// platform whose separator is "/", a backslash in such a path is taken as a separator too.

#include <cstddef>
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

}  // namespace tolvane::platform
