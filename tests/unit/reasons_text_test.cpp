#include "launcher/reasons_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace {

using Key = ReasonsText::Key;

// A font whose every letter is one unit wide, Cyrillic ones too (two bytes in UTF-8).
int Letters(std::string_view text) {
  int letters = 0;
  for (const char byte : text) letters += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return letters;
}

std::vector<std::string> ShownLines(const ReasonsText& text) {
  std::vector<std::string> lines;
  for (const ReasonsText::Line& line : text.Lines()) {
    lines.push_back(text.Text().substr(line.begin, line.end - line.begin));
  }
  return lines;
}

ReasonsText LaidOut(const std::vector<std::string>& reasons, int width, int rows = 13) {
  ReasonsText text(rows);
  text.SetReasons(reasons);
  text.Layout(width, Letters);
  return text;
}

TEST(ReasonsTextTest, BreaksAtSpacesAndAWordWiderThanTheBoxBetweenItsLetters) {
  struct Case {
    std::vector<std::string> reasons;
    int width;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{"Сервер ответил ошибкой 404"}, 10, {"Сервер", "ответил", "ошибкой", "404"}},
      {{"Сервер ответил ошибкой 404"}, 14, {"Сервер ответил", "ошибкой 404"}},
      // An address cut between letters, never inside a Cyrillic letter's bytes.
      {{"http://сервер/файл-данных.bz2"}, 12, {"http://серве", "р/файл-данны", "х.bz2"}},
      {{"ааааааааааааа бб"}, 5, {"ааааа", "ааааа", "ааа", "бб"}},
      // Each reason begins a line; an empty one is an empty line.
      {{"а б", "", "в"}, 10, {"а б", "", "в"}},
      // A box narrower than a letter still shows each letter, one a line.
      {{"аб"}, 0, {"а", "б"}},
      {{}, 10, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownLines(LaidOut(c.reasons, c.width)), c.lines) << c.width;
  }
}

// Thirty one-word reasons in a box of thirteen rows: the lines in view are always whole and the
// last line can be brought into view, but never scrolled past.
TEST(ReasonsTextTest, TheKeysAndTheWheelScrollByWholeLinesWithinTheText) {
  std::vector<std::string> reasons;
  for (int i = 1; i <= 30; ++i) reasons.push_back(std::to_string(i));
  ReasonsText text = LaidOut(reasons, 10);
  struct Step {
    Key key;
    bool moved;
    std::size_t first;
  };
  const Step steps[] = {
      {Key::kDown, true, 1},       {Key::kUp, true, 0},     {Key::kUp, false, 0},
      {Key::kPageDown, true, 12},  {Key::kEnd, true, 17},   {Key::kDown, false, 17},
      {Key::kPageDown, false, 17}, {Key::kPageUp, true, 5}, {Key::kHome, true, 0},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(text.Press(step.key), step.moved) << static_cast<int>(step.key);
    EXPECT_EQ(text.FirstShown(), step.first) << static_cast<int>(step.key);
  }
  EXPECT_TRUE(text.Wheel(-1));  // towards the player: on, three lines
  EXPECT_EQ(text.FirstShown(), 3u);
  EXPECT_TRUE(text.Wheel(10));
  EXPECT_EQ(text.FirstShown(), 0u);

  ReasonsText short_text = LaidOut({"одна причина"}, 100);
  EXPECT_FALSE(short_text.Press(Key::kEnd));
  EXPECT_FALSE(short_text.Wheel(-1));
  EXPECT_EQ(short_text.FirstShown(), 0u);
}

TEST(ReasonsTextTest, TheThumbShowsWhereTheViewIsAndDraggingItScrolls) {
  std::vector<std::string> reasons(30, "причина");
  ReasonsText text = LaidOut(reasons, 10);
  const int track = 195;
  EXPECT_EQ(text.ThumbIn(track).top, 0);
  EXPECT_EQ(text.ThumbIn(track).height, 84);  // 13 of 30 lines
  text.Press(Key::kEnd);
  EXPECT_EQ(text.ThumbIn(track).top, track - 84);

  EXPECT_TRUE(text.DragThumb(track, 55));  // half way down the room it moves in
  EXPECT_EQ(text.FirstShown(), 8u);
  EXPECT_TRUE(text.DragThumb(track, -40));
  EXPECT_EQ(text.FirstShown(), 0u);
  EXPECT_TRUE(text.DragThumb(track, 500));
  EXPECT_EQ(text.FirstShown(), 17u);

  // Many lines: the thumb stays large enough to take; few: it fills the track and does not move.
  std::vector<std::string> many(3000, "причина");
  EXPECT_EQ(LaidOut(many, 10).ThumbIn(track).height, 12);
  ReasonsText few = LaidOut({"причина"}, 10);
  EXPECT_EQ(few.ThumbIn(track).top, 0);
  EXPECT_EQ(few.ThumbIn(track).height, track);
  EXPECT_FALSE(few.DragThumb(track, 100));
}

// Two reasons broken into "Сервер", "ответил", "ошибкой", "404", "Файл не", "найден".
TEST(ReasonsTextTest, TheSelectionCopiesTheTextAsWrittenAcrossBrokenLinesAndReasons) {
  ReasonsText text = LaidOut({"Сервер ответил ошибкой 404", "Файл не найден"}, 10);
  ASSERT_EQ(text.Lines().size(), 6u);
  EXPECT_EQ(text.SelectedText(), "");

  // A letter's left half takes the place before it, the right half the place after it.
  text.StartSelection(text.At(0, 2, Letters));
  text.ExtendSelection(text.At(1, 3, Letters));
  EXPECT_EQ(text.SelectedText(), "рвер отв");  // the space the line was broken at comes along
  const auto first_line = text.SelectedIn(text.Lines()[0]);
  EXPECT_EQ(text.Text().substr(first_line.first, first_line.second - first_line.first), "рвер");
  const auto third_line = text.SelectedIn(text.Lines()[2]);
  EXPECT_EQ(third_line.first, third_line.second);

  // Dragged backwards, and beyond the lines' ends and below the rows in view.
  text.StartSelection(text.At(4, 4, Letters));
  text.ExtendSelection(text.At(3, 100, Letters));
  EXPECT_EQ(text.SelectedText(), "\nФайл");
  text.StartSelection(text.At(3, -5, Letters));
  text.ExtendSelection(text.At(20, 100, Letters));
  EXPECT_EQ(text.SelectedText(), "404\nФайл не найден");

  text.SelectAll();
  EXPECT_EQ(text.SelectedText(), "Сервер ответил ошибкой 404\nФайл не найден");
  // New reasons come without the old selection.
  text.SetReasons({"другая"});
  EXPECT_EQ(text.SelectedText(), "");
}

TEST(ReasonsTextTest, LaidOutAgainForAnotherScreenItKeepsTheReasonInView) {
  std::vector<std::string> reasons;
  for (int i = 10; i < 50; ++i) reasons.push_back("ааааа ббббб " + std::to_string(i));
  ReasonsText text = LaidOut(reasons, 5, 5);  // three lines a reason
  text.ScrollBy(31);                          // the second line of the eleventh
  text.Layout(100, Letters);                  // one line a reason
  EXPECT_EQ(text.FirstShown(), 10u);
  EXPECT_EQ(ShownLines(text)[text.FirstShown()], "ааааа ббббб 20");
}

TEST(ReasonsTextTest, TheClipboardGetsEveryReasonOnALineOfItsOwn) {
  EXPECT_EQ(ReasonsForClipboard({"Файл не найден", "Сервер ответил ошибкой 404"}),
            "Файл не найден\nСервер ответил ошибкой 404\n");
  EXPECT_EQ(ReasonsForClipboard({}), "");
}

}  // namespace
}  // namespace tolvane
