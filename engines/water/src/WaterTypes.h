#pragma once
// Constants, enumerations and unit factors shared by the engine's modules.
// Internal units are US customary: feet, cubic feet per second, seconds.

#include <cstdint>

namespace wconst {
constexpr double Pi = 3.14159265358979323846;
constexpr double Big = 1.0e10;          // "no limit" value
constexpr double Tiny = 1.0e-6;         // general small number
constexpr double Missing = -1.0e10;     // missing value / no setting
constexpr double QZero = 1.0e-6;        // flow taken as zero (cfs)
constexpr double QStagnant = 0.005 / 448.831;  // water quality: a link below this flow stands (cfs)
constexpr double CBig = 1.0e8;          // big matrix coefficient
constexpr double CSmall = 1.0e-6;       // small matrix coefficient
constexpr double MinPDiff = 0.1;        // least Preq - Pmin span (psi or m)
constexpr double Viscos = 1.1e-5;       // kinematic viscosity of water at 20 C (ft2/s)
constexpr double Diffus = 1.3e-8;       // diffusivity of chlorine at 20 C (ft2/s)
constexpr long SecPerDay = 86400;       // seconds per day
constexpr double MinorLossFactor = 0.02517;  // minor loss coefficient to ft per cfs2 times d^4

// x^4 and the head loss coefficient (ft per cfs2) of a minor loss factor k
// at diameter d (ft), squared twice as the reference engine does: near
// zero flow the last bits of the coefficients decide status changes.
inline double Pow4(double x) { return (x * x) * (x * x); }
inline double MinorLossCoeff(double k, double d) { return MinorLossFactor * k / (d * d) / (d * d); }

// Unit factors (user unit per internal unit).
constexpr double GPMperCFS = 448.831;
constexpr double AFDperCFS = 1.9837;
constexpr double MGDperCFS = 0.64632;
constexpr double IMGDperCFS = 0.5382;
constexpr double LPSperCFS = 28.317;
constexpr double LPMperCFS = 1699.0;
constexpr double CMHperCFS = 101.94;
constexpr double CMDperCFS = 2446.6;
constexpr double MLDperCFS = 2.4466;
constexpr double CMSperCFS = 0.028317;
constexpr double LperFT3 = 28.317;
constexpr double MperFT = 0.3048;
constexpr double PSIperFT = 0.4333;
constexpr double KPAperPSI = 6.895;
constexpr double BARperPSI = 0.068948;
constexpr double KWperHP = 0.7457;

// Defaults of the [OPTIONS] section.
constexpr int MaxIter = 200;            // trials
constexpr double HAcc = 0.001;          // relative flow change for convergence
constexpr double HTol = 0.0005;         // head tolerance of status checks (ft)
constexpr double QTol = 0.0001;         // flow tolerance of status checks (cfs)
constexpr double RQTol = 1.0e-7;        // least head loss gradient (ft/cfs)
constexpr int CheckFreq = 2;            // status check every n trials
constexpr int MaxCheck = 10;            // no periodic checks after this trial
constexpr double EPump = 75.0;          // global pump efficiency (%)
}  // namespace wconst

enum class TLinkType : std::uint8_t { CVPipe, Pipe, Pump, PRV, PSV, PBV, FCV, TCV, GPV, PCV };

// Internal link and tank states; the numbers are those reported by ENstat.
enum TStatus : std::uint8_t {
  XHEAD = 0,       // pump cannot deliver head (closed)
  TEMPCLOSED = 1,  // temporarily closed
  CLOSED = 2,
  OPEN = 3,
  ACTIVE = 4,      // control valve regulating
  XFLOW = 5,       // pump exceeds maximum flow
  XFCV = 6,        // FCV cannot supply its flow
  XPRESSURE = 7,   // PRV/PSV cannot hold its pressure
  FILLING = 8,
  EMPTYING = 9,
  OVERFLOWING = 10
};

// NoCurve: a pump that only holds a pressure, without a limit of its head;
// ConstHead: a fixed head gain (times the speed squared).
enum class TPumpType : std::uint8_t { ConstHP, PowerFunc, Custom, NoCurve, ConstHead };
enum class TControlType : std::uint8_t { LowLevel, HiLevel, Timer, TimeOfDay };
enum class TFlowUnits : std::uint8_t { CFS, GPM, MGD, IMGD, AFD, LPS, LPM, MLD, CMH, CMD, CMS };
// Default: none given, psi with US flow units and metres with SI ones.
enum class TPressUnits : std::uint8_t { PSI, KPA, Meters, Bar, Feet, Default };
enum class THeadLoss : std::uint8_t { HW, DW, CM };
enum class TDemandModel : std::uint8_t { DDA, PDA };
enum class TQualType : std::uint8_t { None, Chem, Age, Trace };

// Index into TUnits::Ucf.
enum TUnitField : std::uint8_t { U_ELEV, U_DEMAND, U_HEAD, U_PRESSURE, U_LENGTH, U_DIAM, U_FLOW,
                                 U_VOLUME, U_POWER, U_COUNT };

inline bool IsValve(TLinkType t) { return t > TLinkType::Pump; }
