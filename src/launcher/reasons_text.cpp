/*
 * Keeps the reasons as one UTF-8 string; lines, view and selection refer to it by byte offsets.
 * SetReasons drops the lines, so Layout has to follow before there is anything to show, scroll or
 * hit, and it has to run again when the width changes. Keys, wheel and thumb drags all end in
 * ScrollBy, which holds the first line in view between 0 and LastFirst. The selection lies on text
 * offsets and so survives a new layout.
 */
#include "launcher/reasons_text.h"

#include <algorithm>

namespace tolvane {
namespace {

constexpr int kLinesPerNotch = 3;
constexpr int kSmallestThumb = 12;

// The next character's start after `at` (UTF-8: continuation bytes are 10xxxxxx).
std::size_t NextCharacter(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

std::string ReasonsForClipboard(const std::vector<std::string>& reasons) {
  std::string text;
  for (const std::string& reason : reasons) text += reason + "\n";
  return text;
}

void ReasonsText::SetReasons(const std::vector<std::string>& reasons) {
  text_.clear();
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    if (i > 0) text_ += '\n';
    text_ += reasons[i];
  }
  lines_.clear();
  first_ = anchor_ = caret_ = 0;
}

void ReasonsText::Layout(int width, const Measure& measure) {
  // The offset is kept, not the line's number: at another width the same text falls on a line with
  // another number.
  const std::size_t first_begin = first_ < lines_.size() ? lines_[first_].begin : 0;
  lines_.clear();
  if (text_.empty()) return;
  std::size_t begin = 0;
  // Two line ends in a row give an empty range, so an empty reason still gets its line: "a\n\nb"
  // breaks as [0, 1), [2, 2) and [3, 4).
  for (std::size_t end; (end = text_.find('\n', begin)) != std::string::npos; begin = end + 1) {
    Break(begin, end, width, measure);
  }
  Break(begin, text_.size(), width, measure);
  // The line that was first in view, as far as the new lines allow.
  first_ = 0;
  while (first_ + 1 < lines_.size() && lines_[first_ + 1].begin <= first_begin) ++first_;
  first_ = std::min(first_, LastFirst());
}

// One reason [begin, end) into lines: each as many words as fit, a word wider than the box as many
// of its letters as fit (one at least).
void ReasonsText::Break(std::size_t begin, std::size_t end, int width, const Measure& measure) {
  const std::string_view text(text_);
  const auto fits = [&](std::size_t from, std::size_t to) {
    return measure(text.substr(from, to - from)) <= width;
  };
  while (!fits(begin, end)) {
    std::size_t cut = begin;
    // The search starts after `begin`, so a cut at a space never leaves an empty line. With
    // letters one unit wide and a width of 6, "aaa bb cc" tries the spaces at 3 and 6, cuts at 6
    // and leaves [7, 9) for the next line.
    for (std::size_t space = text.find(' ', begin + 1); space < end && fits(begin, space);
         space = text.find(' ', space + 1)) {
      cut = space;
    }
    if (cut > begin) {
      lines_.push_back({begin, cut});
      begin = cut + 1;
      continue;
    }
    // No space fits: the first letter is taken unmeasured, since a line without any letter would
    // repeat for ever.
    cut = NextCharacter(text, begin);
    for (std::size_t next; cut < end && fits(begin, next = NextCharacter(text, cut));) cut = next;
    lines_.push_back({begin, cut});
    if (cut == end) return;  // its last letter alone is wider than the box
    begin = cut;
  }
  lines_.push_back({begin, end});
}

std::size_t ReasonsText::LastFirst() const {
  const auto rows = static_cast<std::size_t>(rows_);
  return lines_.size() > rows ? lines_.size() - rows : 0;
}

bool ReasonsText::ScrollBy(long lines) {
  // Signed, so that scrolling back past the start gives a negative number, which becomes 0 instead
  // of wrapping round.
  const long wanted = static_cast<long>(first_) + lines;
  const std::size_t first = std::min(static_cast<std::size_t>(std::max(wanted, 0L)), LastFirst());
  if (first == first_) return false;
  first_ = first;
  return true;
}

bool ReasonsText::Press(Key key) {
  // A page keeps its last line in view, as the first of the next.
  const long page = std::max(rows_ - 1, 1);
  const long all = static_cast<long>(lines_.size());
  switch (key) {
    case Key::kUp:
      return ScrollBy(-1);
    case Key::kDown:
      return ScrollBy(1);
    case Key::kPageUp:
      return ScrollBy(-page);
    case Key::kPageDown:
      return ScrollBy(page);
    case Key::kHome:
      return ScrollBy(-all);
    case Key::kEnd:
      return ScrollBy(all);
  }
  return false;
}

bool ReasonsText::Wheel(int notches) {
  return ScrollBy(-static_cast<long>(notches) * kLinesPerNotch);
}

ReasonsText::Thumb ReasonsText::ThumbIn(int track) const {
  const std::size_t last_first = LastFirst();
  if (last_first == 0) return {0, track};
  const auto all = static_cast<long long>(lines_.size());
  const int height = std::clamp(static_cast<int>(track * static_cast<long long>(rows_) / all),
                                std::min(kSmallestThumb, track), track);
  const auto room = static_cast<long long>(track - height);
  return {static_cast<int>(
              (room * static_cast<long long>(first_) + static_cast<long long>(last_first) / 2) /
              static_cast<long long>(last_first)),
          height};
}

bool ReasonsText::DragThumb(int track, int top) {
  const Thumb thumb = ThumbIn(track);
  const int room = track - thumb.height;
  if (room <= 0) return false;
  const auto last_first = static_cast<long long>(LastFirst());
  const long long clamped = std::clamp(top, 0, room);
  // The inverse of ThumbIn, rounded to the nearest line: in the example there, top 30 gives (30 *
  // 6 + 30) / 60 = 3.
  const auto first = static_cast<long>((clamped * last_first + room / 2) / room);
  return ScrollBy(first - static_cast<long>(first_));
}

std::size_t ReasonsText::At(int row, int x, const Measure& measure) const {
  if (lines_.empty()) return 0;
  const std::size_t last_shown =
      std::min(first_ + static_cast<std::size_t>(rows_), lines_.size()) - 1;
  const std::size_t index =
      std::clamp(first_ + static_cast<std::size_t>(std::max(row, 0)), first_, last_shown);
  const Line& line = lines_[index];
  const std::string_view text(text_);
  // The boundary between two letters nearest to x: past a letter's middle, after it.
  int left = 0;
  for (std::size_t at = line.begin; at < line.end;) {
    const std::size_t next = NextCharacter(text, at);
    const int right = measure(text.substr(line.begin, next - line.begin));
    // Doubling x avoids halving an odd sum. With letters 10 wide, x = 14 lies before the second
    // letter's middle at 15 and gives the place before that letter.
    if (2 * x < left + right) return at;
    left = right;
    at = next;
  }
  return line.end;
}

void ReasonsText::StartSelection(std::size_t at) { anchor_ = caret_ = at; }

void ReasonsText::ExtendSelection(std::size_t at) { caret_ = at; }

void ReasonsText::SelectAll() {
  anchor_ = 0;
  caret_ = text_.size();
}

std::pair<std::size_t, std::size_t> ReasonsText::Selection() const {
  return std::minmax(anchor_, caret_);
}

std::pair<std::size_t, std::size_t> ReasonsText::SelectedIn(const Line& line) const {
  const auto [from, to] = Selection();
  // Clamped to a line outside the selection, both ends meet: the selection [4, 12) gives [4, 6) in
  // the line [0, 6) and nothing in [14, 20).
  const std::size_t begin = std::clamp(from, line.begin, line.end);
  const std::size_t end = std::clamp(to, line.begin, line.end);
  return begin < end ? std::pair{begin, end} : std::pair{line.begin, line.begin};
}

std::string ReasonsText::SelectedText() const {
  const auto [from, to] = Selection();
  // Cut from the text and not from the lines, so the breaks made by Layout do not get into the
  // copy.
  return text_.substr(from, to - from);
}

}  // namespace tolvane
