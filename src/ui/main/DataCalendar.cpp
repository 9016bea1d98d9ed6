#include "ui/main/DataCalendar.h"

#include "app/MeasuredData.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QSignalBlocker>

namespace {
const QDate kDayZero(1899, 12, 30);
} // namespace

TDataCalendar::TDataCalendar(QWidget *Parent) : QCalendarWidget(Parent) {
  // Month and day names in the program's language, whatever the system's.
  setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  setFirstDayOfWeek(Qt::Monday);
  setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  setGridVisible(false);
  FEndDate = FAnchor = Date();
  connect(this, &QCalendarWidget::clicked, this, &TDataCalendar::Clicked);
  // A day chosen from the keyboard starts a selection of its own.
  connect(this, &QCalendarWidget::selectionChanged, this, [this] {
    if (!(QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
      FAnchor = Date();
    SetEndDate(FEndDate);
  });
}

QDate TDataCalendar::DayDate(int Day) { return kDayZero.addDays(Day); }

int TDataCalendar::DateDay(const QDate &Date) { return int(kDayZero.daysTo(Date)); }

int TDataCalendar::Date() const { return DateDay(selectedDate()); }

int TDataCalendar::MinDay() const { return DateDay(minimumDate()); }

int TDataCalendar::MaxDay() const { return DateDay(maximumDate()); }

void TDataCalendar::SetDate(int Day) {
  const QSignalBlocker quiet(this);
  setSelectedDate(DayDate(Day));
  FAnchor = Date();
  SetEndDate(FEndDate);
}

void TDataCalendar::SetEndDate(int Day) {
  const int d = Date();
  FEndDate = Day < d || Day - d >= kCalendarMaxSelect || !MultiSelect ? d : std::min(Day, MaxDay());
  updateCells();
}

void TDataCalendar::SetRange(int First, int Last) {
  const QSignalBlocker quiet(this);
  setDateRange(DayDate(std::min(First, Last)), DayDate(std::max(First, Last)));
  SetEndDate(FEndDate);
}

void TDataCalendar::Clicked(const QDate &Clicked) {
  const int day = DateDay(Clicked);
  if (MultiSelect && (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier)) {
    // The selection took the clicked day; the span runs from the earlier one.
    const int anchor = FAnchor;
    const int from = std::min(day, anchor), to = std::min(std::max(day, anchor), from + kCalendarMaxSelect - 1);
    SetDate(from);
    SetEndDate(to);
    FAnchor = anchor;
  } else {
    FAnchor = day;
    SetEndDate(day);
  }
  if (OnClick)
    OnClick();
}

void TDataCalendar::SetDataDays(const QSet<int> &Days) {
  if (Days == FDataDays)
    return;
  FDataDays = Days;
  updateCells();
}

int TDataCalendar::PageFirst() const {
  // A page shows at most six days of the month before and fourteen after.
  return DateDay(QDate(yearShown(), monthShown(), 1)) - 7;
}

int TDataCalendar::PageLast() const { return DateDay(QDate(yearShown(), monthShown(), 1).addMonths(1)) + 14; }

void TDataCalendar::paintCell(QPainter *Painter, const QRect &Rect, QDate Date) const {
  const int day = DateDay(Date);
  const bool spanned = day > this->Date() && day <= FEndDate;
  if (spanned) {
    Painter->save();
    Painter->fillRect(Rect, palette().brush(QPalette::Highlight));
    Painter->setPen(palette().color(QPalette::HighlightedText));
    Painter->drawText(Rect, Qt::AlignCenter, QString::number(Date.day()));
    Painter->restore();
  } else {
    QCalendarWidget::paintCell(Painter, Rect, Date);
  }
  if (!FDataDays.contains(day))
    return;
  // A dot in the cell's lower right corner, clear of the number: green on a
  // plain day, the text's colour on a chosen one.
  const bool chosen = spanned || day == this->Date();
  const int r = std::max(2, Rect.height() / 7);
  Painter->save();
  Painter->setRenderHint(QPainter::Antialiasing);
  Painter->setPen(Qt::NoPen);
  Painter->setBrush(chosen ? palette().color(QPalette::HighlightedText) : QColor(0x00, 0x99, 0x33));
  Painter->drawEllipse(QPoint(Rect.right() - r - 2, Rect.bottom() - r - 2), r, r);
  Painter->restore();
}
