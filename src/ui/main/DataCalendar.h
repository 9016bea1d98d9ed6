#pragma once
// TDataCalendar: the month calendar of measured data. It holds a chosen day
// and an end day; with multi-day selection a click with Shift held reaches
// from the chosen day to the clicked one, at most kCalendarMaxSelect days.
// Days are day numbers (days since 30 December 1899). The days between the
// chosen and the end day are drawn as selected, the days with measured data
// with a dot; today is not marked.

#include <QCalendarWidget>
#include <QSet>

#include <functional>

class TDataCalendar : public QCalendarWidget {
  Q_OBJECT
public:
  explicit TDataCalendar(QWidget *Parent = nullptr);

  int Date() const;
  int EndDate() const { return FEndDate; }
  int MinDay() const;
  int MaxDay() const;
  // The chosen day; the end day follows it when it would lie before it or
  // too far after it.
  void SetDate(int Day);
  // Kept within the chosen day and kCalendarMaxSelect days after it.
  void SetEndDate(int Day);
  // The allowed days, in whichever order the two arrive.
  void SetRange(int First, int Last);
  bool MultiSelect = true;
  // The days that hold measured data, drawn with a dot in a corner.
  void SetDataDays(const QSet<int> &Days);
  bool HasData(int Day) const { return FDataDays.contains(Day); }
  // The first and last day of the shown page (the month with the days of
  // its first and last weeks).
  int PageFirst() const;
  int PageLast() const;

  // The user clicked a day (after the selection took it).
  std::function<void()> OnClick;

  static QDate DayDate(int Day);
  static int DateDay(const QDate &Date);

protected:
  void paintCell(QPainter *Painter, const QRect &Rect, QDate Date) const override;

private:
  QSet<int> FDataDays;
  int FEndDate = 0;
  int FAnchor = 0; // the day a Shift click reaches from
  void Clicked(const QDate &Date);
};
