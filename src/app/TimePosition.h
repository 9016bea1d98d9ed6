#pragma once
// TTimePosition: which record of the results the calculated columns show.
// The time slider and the calendar of measured data both end here: a change
// made by the user keeps the calendar's day in the model's options (a view
// state, no edit of the model), and a new position or day turns the record
// into its clock text. The slider's and the calendar's last handled values
// are kept, so that the text is built only when one of them changed (or
// after Reset, when new results appeared).

#include <QString>

#include <optional>

class TAlphaRender;
struct TMainContext;

struct TTimeBarChange {
  bool ByUser = false;  // the user moved the slider or clicked the calendar
  bool Enabled = false; // the slider is enabled: the results hold records
  int Position = 0;     // the slider's position, a record number from 0
  int CalendarDay = 0;  // the calendar's chosen day number
};

class TTimePosition {
public:
  // Ctx is the window's; not owned.
  explicit TTimePosition(TMainContext &Ctx);

  // The day format of the clock texts of dated results.
  QString DateFormat = QStringLiteral("dd.mm.yyyy");

  // The text for the time field, or nothing when there is nothing new to
  // show: the position and the day as last time. A change by the user keeps
  // the calendar's day in "Calendar" of the first Model:Option row of Render
  // when the options have that column: a view state, written without undo
  // entry or journal line and without marking the model changed. A disabled
  // slider reads "Расчет не произведен". Otherwise the position becomes the
  // context's TimePosition.
  std::optional<QString> Change(TAlphaRender *Render, const TTimeBarChange &C);
  // The next change builds the text whatever it brings.
  void Reset() { FSliderTag = -1; }
  // The position the text was last built for; -1 after Reset.
  int SliderTag() const { return FSliderTag; }

private:
  TMainContext &FCtx;
  int FSliderTag = -1;
  int FCalendarTag = 0;
};
