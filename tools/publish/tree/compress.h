#pragma once
// Compresses one file into one bzip2 stream (level 9, the size the launcher downloads), taking the
// MD5 of the original in the same pass, on one thread or, for a large file, in blocks on several;
// or takes only the MD5, for a file that may be unchanged; or decodes a .bz2 of the tree, for its
// MD5 and what it holds. Any thread; memory does not grow with the file.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tolvane::publish {

struct Compressed {
  std::string digest;  // MD5 of the original, 32 lowercase digits
  std::uint64_t original_size = 0;
  std::uint64_t compressed_size = 0;
};

// Writes `target` (created or replaced). Throws std::runtime_error naming the file on failure.
Compressed CompressFile(const std::string& source, const std::string& target);

// As CompressFile, the pieces of bzip2::kOneBlockPiece compressed as blocks of their own on
// `threads` threads (0: one per core the process may use) and joined into one standard stream,
// a few pieces per thread held at once. The bytes written depend on the file alone, not on
// `threads`; they are a little larger than CompressFile's, whose blocks are longer.
Compressed CompressFileInBlocks(const std::string& source, const std::string& target,
                                unsigned threads);

// The MD5 of the file's content, 32 lowercase digits. Throws std::runtime_error naming the file
// when it cannot be read whole.
std::string ContentDigest(const std::string& source);

struct Decoded {
  std::string digest;  // MD5 of what the .bz2 holds, 32 lowercase digits
  std::uint64_t size = 0;
};

// Decodes the .bz2 `source` to its end, handing each piece to `take` when given. Throws what the
// streams throw (the file's name in what a file stream throws).
Decoded DecodeFile(const std::string& source,
                   const std::function<void(const char* bytes, std::size_t size)>& take = {});

}  // namespace tolvane::publish
