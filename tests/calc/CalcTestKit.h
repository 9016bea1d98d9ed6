#pragma once
// Helpers of the calculation tests: small networks as engine input text and
// a binding opened on one of them.

#include "calc/WaterEngineBinding.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <ostream>

// Both test kits may be included together: one definition.
#ifndef RIVELO_TEST_PRINT_QSTRING
#define RIVELO_TEST_PRINT_QSTRING
inline void PrintTo(const QString &S, std::ostream *Os) { *Os << '"' << S.toStdString() << '"'; }
#endif

namespace CalcTest {

// 2 junctions, 1 tank, 2 pipes; two hours in one-hour steps.
inline const char *TankNet = R"([JUNCTIONS]
 J1 100 10
 J2 95 5
[TANKS]
 T1 120 5 0 10 20 0
[PIPES]
 P1 T1 J1 1000 300 100
 P2 J1 J2 500 200 100
[TIMES]
 Duration 2:00
 Hydraulic Timestep 1:00
 Report Timestep 1:00
[OPTIONS]
 Units LPS
[END]
)";

// A reservoir feeding two junctions through a pump and a pipe, with a
// pressure-reducing valve to a third junction.
inline const char *PumpNet = R"([JUNCTIONS]
 J1 10 20
 J2 10 20
 J3 5 10
[RESERVOIRS]
 R1 0
[PIPES]
 P1 J1 J2 500 200 100
[PUMPS]
 PU1 R1 J1 HEAD C1
[VALVES]
 V1 J2 J3 150 PRV 30 0
[CURVES]
 C1 60 80
[TIMES]
 Duration 3:00
 Hydraulic Timestep 1:00
 Report Timestep 1:00
[OPTIONS]
 Units LPS
[END]
)";

// A binding on its own private copy, with the model opened; null (and a
// test failure) when it does not open.
inline std::unique_ptr<TEpaEngine16> OpenBinding(const char *Text) {
  auto e = std::make_unique<TEpaEngine16>(true);
  EXPECT_EQ(e->OpenM(QByteArray(Text)), 0);
  EXPECT_EQ(e->OpenH(), 0);
  return e;
}

} // namespace CalcTest
