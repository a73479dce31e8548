#pragma once
// The text of the reasons window without drawing it: the reasons of a failed run as one text,
// broken into lines that fit the window's box, the whole lines in view (never a line cut in half),
// where the scroll bar's thumb lies, the player's selection and what the clipboard gets. The wx
// window measures the text for it, draws it and feeds it the keys and the pointer. Main thread
// only.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Every reason on a line of its own, each line ended by "\n": what "Копировать" puts on the
// clipboard (UTF-8; the toolkit gives the platform its own line ends and encoding).
std::string ReasonsForClipboard(const std::vector<std::string>& reasons);

class ReasonsText {
 public:
  // How wide a piece of the text is drawn, in the units of the box.
  using Measure = std::function<int(std::string_view utf8)>;
  // A line of the text: Text()[begin, end). A line broken at a space leaves the space out.
  struct Line {
    std::size_t begin;
    std::size_t end;
  };
  // Where the scroll bar's thumb lies in its track, in the track's units.
  struct Thumb {
    int top;
    int height;
  };
  enum class Key { kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

  // `rows`: how many lines the box shows at once.
  explicit ReasonsText(int rows) : rows_(rows) {}

  // New reasons (UTF-8), shown from their start without a selection; Layout() breaks them.
  void SetReasons(const std::vector<std::string>& reasons);
  // Breaks the text into lines at most `width` wide: at spaces, and a word wider than the box
  // between two of its letters. Keeps the first line in view where the text allows.
  void Layout(int width, const Measure& measure);

  // The reasons joined by "\n".
  const std::string& Text() const { return text_; }
  const std::vector<Line>& Lines() const { return lines_; }
  // The lines in view: FirstShown() and the next ones, Rows() at most.
  std::size_t FirstShown() const { return first_; }
  int Rows() const { return rows_; }

  // Each returns true when the lines in view changed.
  bool Press(Key key);
  // The wheel: `notches` away from the player (positive) scroll back, three lines a notch.
  bool Wheel(int notches);
  bool ScrollBy(long lines);

  // The thumb in a track `track` units high; its whole height while every line is in view.
  Thumb ThumbIn(int track) const;
  // Scrolls so that the thumb's top lies at `top` of the track, as it is dragged.
  bool DragThumb(int track, int top);

  // The place in the text nearest to `x` units into the line `row` of the view (rows above or
  // below it count as the first or the last line in view).
  std::size_t At(int row, int x, const Measure& measure) const;
  // A press starts a selection there, a drag moves its other end.
  void StartSelection(std::size_t at);
  void ExtendSelection(std::size_t at);
  void SelectAll();
  // The selected part of the text, [first, second); empty when nothing is selected.
  std::pair<std::size_t, std::size_t> Selection() const;
  // The selected part of `line`, or an empty range at its start.
  std::pair<std::size_t, std::size_t> SelectedIn(const Line& line) const;
  // What Ctrl+C copies: the selected text, the reasons one per line.
  std::string SelectedText() const;

 private:
  void Break(std::size_t begin, std::size_t end, int width, const Measure& measure);
  std::size_t LastFirst() const;

  int rows_;
  std::string text_;
  std::vector<Line> lines_;
  std::size_t first_ = 0;
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
};

}  // namespace tolvane
