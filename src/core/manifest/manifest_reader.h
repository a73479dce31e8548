#pragma once
// Reader of the update manifest `files.lst`. The first query reads the whole file once, for where
// each section a launcher reads begins, how many lines it has and whether the file is well formed;
// then a section is read from its own first line, so a manifest of 200,000 lines is read about
// once per use rather than from its start for every query. Used on the update worker thread.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/entries.h"
#include "texts/reason.h"

namespace tolvane {

class ManifestReader {
 public:
  // The marker a query gives for a section that is missing, unclosed or empty.
  static constexpr std::string_view kMissingSection = "FAIL";
  // Bounds that keep the reader's memory small whatever it is fed: a real client lists tens of
  // thousands of files on lines of a few hundred bytes. Past them a query throws ERunFailure.
  static constexpr std::size_t kMaxLineLength = 16 * 1024;
  static constexpr std::size_t kMaxSectionLines = 500000;

  explicit ManifestReader(std::string file_name);
  ~ManifestReader();

  // The section's non-empty lines, trimmed, in file order; "FAIL" alone when it has none.
  // Throws EInOutError when the file cannot be opened, ERunFailure past the bounds above.
  std::vector<std::string> ReadSection(std::string_view name);

  // The first fault of the manifest's shape, when it has one: a section a launcher reads
  // (manifest::kSections) opened and never closed (a list cut short), or a section of another
  // name (a misspelled one, whose files would go unchecked). Throws EInOutError when the file
  // cannot be opened, ERunFailure past the line bound.
  std::optional<Reason> ShapeProblem();

  // The lines of a files section with the files they name; none when the section is missing.
  // Throws as ReadSection does.
  std::vector<manifest::FileLine> ReadFiles(std::string_view name);

  // The number of lines of a section; 0 when it is missing. Throws as ReadSection does.
  std::size_t CountLines(std::string_view name);

  // The lines of a files section with the files they name, `batch` at a time in file order, each
  // batch handed to `take` with the section's number of lines, so that a section of half a million
  // lines is never held whole; a line's text is kept only where the line is refused (no file
  // named, no size, a path that leaves the game folder), for its reason. `wanted`, when given,
  // passes over the lines it refuses unparsed. Nothing for a missing section. Throws as
  // ReadSection does.
  using TakeFiles = std::function<void(std::size_t total, std::vector<manifest::FileLine>&& lines)>;
  void ReadFiles(std::string_view name, std::size_t batch, const TakeFiles& take,
                 const std::function<bool(std::string_view text)>& wanted = {});

  // The line that begins at `offset` (a FileLine's), read again from the file and trimmed as a
  // query reads it: a long queue keeps where its lines are rather than their text. Lines asked in
  // file order are read on from the last one, not looked for anew. One thread at a time, and not
  // beside another query. Throws EInOutError when the file cannot be read there.
  std::string LineAt(std::int64_t offset);

  // Field 0 of the section's first line whose first field is `key`; empty text when none. Reads
  // from the start up to the section's end. Throws EInOutError when the file cannot be opened.
  std::string ReadValue(std::string_view name, std::string_view key);

 private:
  class LineReader;
  // Hands each non-empty line of the first section `name` to `visit`, in order; true when the
  // section was closed.
  // `at` is where the line begins in the file.
  bool VisitSection(std::string_view name,
                    const std::function<void(std::string& line, std::int64_t at)>& visit);
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  // The first section of a name, as VisitSection finds it from the start.
  struct SectionPlace {
    std::string_view name;
    std::string opening;
    std::string closing;
    std::int64_t begins = -1;  // the offset of its first line; -1: no opening tag
    std::size_t lines = 0;     // non-empty lines, up to its closing tag or the file's end
    bool closed = false;
    void Take(const std::string& line, std::int64_t next_line);
  };
  struct Index {
    std::vector<SectionPlace> places;
    std::optional<Reason> problem;
  };
  const Index& Sections();
  const SectionPlace* PlaceWithinBounds(std::string_view name);
  std::unique_ptr<std::FILE, FileCloser> OpenFileAt(std::int64_t offset);
  LineReader OpenAt(std::int64_t offset);

  std::string file_name_;
  std::optional<Index> index_;
  std::unique_ptr<LineReader> again_;  // LineAt's, where its last line ended
};

}  // namespace tolvane
