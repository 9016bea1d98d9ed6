// Measured-data store: the balance of a zone predicted from previous days.

#include "calc/DataManager.h"
#include "calc/ZoneSeries.h"

#include "core/Errors.h"
#include "core/FloatList.h"
#include "core/IdList.h"

#include <cmath>
#include <limits>

// Adds up the series of the AddList devices and takes away those of SubList, negated before the
// merge. A key must be a device index below Count(); it is checked as a 64-bit value before it is
// narrowed to int.
void TDataManager::ZoneSeries(const TIntList &AddList, const TIntList &SubList, double From, double To,
                              TFloatList &Series) {
  Series.Clear();
  Series.SetSorted(true);
  TFloatList values;
  values.SetSorted(true);
  for (const TIntList *list : {&AddList, &SubList})
    for (int i = 0; i < list->Count(); ++i) {
      const qint64 key = list->GetKey(i);
      if (key < 0 || key >= Count())
        RV_ASSERT_FAIL(QStringLiteral("Устройство за границами списка"));
      GetMeasures(int(key), From, To, values);
      if (list == &SubList)
        for (int k = 0; k < values.Count(); ++k)
          values.SetFlt(k, -values.GetFlt(k));
      MergeSeries(Series, values);
    }
  // Runs backwards because a deletion shifts the later indices.
  for (int k = Series.Count() - 1; k >= 0; --k)
    if (std::isnan(Series.GetFlt(k)))
      Series.Del(k, true);
}

// Moment counts in days, Interval and Offset in seconds. Without a usable day the answer is NaN,
// with Trust -1 and BestDay 0.
double TDataManager::PredictZone(double Moment, const TIntList &AddList, const TIntList &SubList, int Days,
                                 int Interval, int Offset, double &Trust, int &BestDay) {
  double result = std::numeric_limits<double>::quiet_NaN();
  BestDay = 0;
  Trust = -1;
  const double span = Interval / 86400.0, tail = Offset / 86400.0;
  TFloatList today, past;
  ZoneSeries(AddList, SubList, Moment - span, Moment, today);
  for (int j = 1; j <= Days; ++j) {
    ZoneSeries(AddList, SubList, Moment - j - span, Moment - j, past);
    if (today.Count() == 0 || past.Count() == 0)
      break;
    double meanC, meanP, slope;
    const double g = CompareDays(today, past, j, meanC, meanP, slope);
    // Goes further back only while g keeps falling: 5, 3, 4 stops at day three and keeps day two.
    if (std::isnan(g) || (g >= Trust && Trust >= 0))
      break;
    const double r = AvgInRange(past, Moment - j - tail, Moment - j);
    if (std::isnan(r))
      break;
    BestDay = j;
    Trust = g;
    // Carries the past level over to today's scale: r 12, meanP 10, slope 2 and meanC 20 give 21.
    result = (r - meanP) / slope + meanC;
  }
  return result;
}
