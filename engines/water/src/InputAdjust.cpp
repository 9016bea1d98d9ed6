// Completion of a network after reading: option defaults, unit factors,
// tank volumes, pump curves and the conversion to internal units.

#include "InputReader.h"
#include "Messages.h"

#include <algorithm>
#include <cmath>

namespace {

// Settles defaults and ratios while the network is still in input units. It must run before
// InitUnits, which switches on the pressure unit chosen here, and before ConvertUnits, because the
// wall coefficient below is computed from roughness and diameter as written.
void AdjustData(TNetwork &net) {
  TTimes &t = net.Times;
  TOptions &o = net.Opt;
  if (t.Pstep <= 0) t.Pstep = 3600;
  // The report step falls back on the pattern step, so the pattern step has to be settled first.
  if (t.Rstep == 0) t.Rstep = t.Pstep;
  if (t.Hstep <= 0) t.Hstep = 3600;
  // The hydraulic step may not exceed the pattern or report step. With a pattern step of 3600, a
  // report step of 1800 and a hydraulic step of 3600, it ends at 1800, and an unset quality step
  // then becomes 180.
  if (t.Hstep > t.Pstep) t.Hstep = t.Pstep;
  if (t.Hstep > t.Rstep) t.Hstep = t.Rstep;
  if (t.Rstart > t.Dur) t.Rstart = 0;
  if (t.Qstep == 0) t.Qstep = t.Hstep / 10;
  if (t.Rulestep == 0) t.Rulestep = t.Hstep / 10;
  t.Rulestep = std::min(t.Rulestep, t.Hstep);
  t.Qstep = std::min(t.Qstep, t.Hstep);

  // Pressures are in the units the text names, whatever its flow units: a
  // file with litres per second and pressures in psi gives its valve
  // settings and pressure limits in psi.
  if (o.PressUnits == TPressUnits::Default) o.PressUnits = o.SiUnits ? TPressUnits::Meters : TPressUnits::PSI;
  // Viscosity: a relative value (a multiple of water's) or an absolute one.
  const double ucf = o.SiUnits ? wconst::MperFT * wconst::MperFT : 1.0;
  // The missing marker is tested first so that it is not scaled like a number. A value of 1.2 is
  // above the threshold and multiplies water's viscosity; 1.0e-6 counts as absolute and in SI is
  // divided by about 0.0929, giving 1.08e-5 square feet per second.
  if (o.Viscos == wconst::Missing) o.Viscos = wconst::Viscos;
  else if (o.Viscos > 1.0e-3) o.Viscos *= wconst::Viscos;
  else o.Viscos /= ucf;
  if (o.Diffus == wconst::Missing) o.Diffus = wconst::Diffus;
  else if (o.Diffus > 1.0e-4) o.Diffus *= wconst::Diffus;
  else o.Diffus /= ucf;
  o.Hexp = o.Formula == THeadLoss::HW ? 1.852 : 2.0;
  // Pipes without their own reaction coefficients take the global ones; a
  // roughness correlation factor ties the wall coefficient to the
  // roughness as written in the input.
  for (TLink &link : net.Links) {
    // Relies on the enumeration placing pumps and valves after Pipe; ConvertUnits depends on the
    // same order.
    if (link.Type > TLinkType::Pipe) {
      link.Kb = link.Kw = 0.0;  // pumps and valves hold no water that reacts
      continue;
    }
    if (link.Kb == wconst::Missing) link.Kb = o.Kbulk;
    if (link.Kw != wconst::Missing) continue;
    // A zero correlation factor means no correlation, so the global wall coefficient applies
    // unchanged.
    if (o.Rfactor == 0.0) link.Kw = o.Kwall;
    else if (link.Kc > 0.0 && link.Diam > 0.0) {
      // With Hazen-Williams the coefficient falls as the pipe gets smoother: a factor of 26 and a
      // roughness of 130 give 0.2.
      if (o.Formula == THeadLoss::HW) link.Kw = o.Rfactor / link.Kc;
      else if (o.Formula == THeadLoss::DW) link.Kw = o.Rfactor / std::fabs(std::log(link.Kc / link.Diam));
      else link.Kw = o.Rfactor * link.Kc;
    } else {
      // Without a positive roughness and diameter the quotients and the logarithm above have no
      // usable value.
      link.Kw = 0.0;
    }
  }
  for (TTank &tank : net.Tanks)
    if (tank.Kb == wconst::Missing) tank.Kb = o.Kbulk;
  // A negative index means the pattern was not found; PrepareNetwork reports that when the text
  // had named one.
  o.DefPat = net.FindPattern(o.DefPatId);
  // 75 becomes 0.75, while exactly 1 is kept as the full ratio and not read as one percent. The
  // clamp below then turns 250, by now 2.5, into 1.
  if (o.MinStepFreq > 1.0) o.MinStepFreq /= 100.0;  // given in percent
  o.MinStepFreq = std::min(std::max(0.0, o.MinStepFreq), 1.0);
  o.PrecPress = std::max(0.0, o.PrecPress);
  o.PumpMinInp = std::max(0.0, o.PumpMinInp);
  // In the program's own text the emitter rows carry required pressures,
  // and the emitter exponent is the exponent of the demand's pressure law.
  if (o.HasHdsmRow) {
    for (int i = 0; i < net.Njuncs; i++) {
      // The value moves while still in pressure units, and ConvertUnits scales it as a pressure.
      // Zeroing Ke keeps the junction from also being given an emitter there.
      net.Nodes[i].Preq = net.Nodes[i].Ke;
      net.Nodes[i].Ke = 0.0;
    }
    // The two exponents are reciprocals: a Qexp of 2 gives a pressure exponent of 0.5.
    if (o.Hdsm) o.Pexp = 1.0 / o.Qexp;
  }
}

// Each factor is the number of input units in one internal unit, so ConvertUnits divides by it.
// Internally flows are in cubic feet per second, lengths and heads in feet, pressures in feet of
// head and power in horsepower.
void InitUnits(TNetwork &net) {
  const TOptions &o = net.Opt;
  double qcf = 1.0, dcf, hcf, pcf, wcf;
  switch (o.FlowUnits) {
  case TFlowUnits::CFS: qcf = 1.0; break;
  case TFlowUnits::GPM: qcf = wconst::GPMperCFS; break;
  case TFlowUnits::MGD: qcf = wconst::MGDperCFS; break;
  case TFlowUnits::IMGD: qcf = wconst::IMGDperCFS; break;
  case TFlowUnits::AFD: qcf = wconst::AFDperCFS; break;
  case TFlowUnits::LPS: qcf = wconst::LPSperCFS; break;
  case TFlowUnits::LPM: qcf = wconst::LPMperCFS; break;
  case TFlowUnits::MLD: qcf = wconst::MLDperCFS; break;
  case TFlowUnits::CMH: qcf = wconst::CMHperCFS; break;
  case TFlowUnits::CMD: qcf = wconst::CMDperCFS; break;
  case TFlowUnits::CMS: qcf = wconst::CMSperCFS; break;
  }
  if (o.SiUnits) {
    dcf = 1000.0 * wconst::MperFT;  // mm per ft
    hcf = wconst::MperFT;
    wcf = wconst::KWperHP;
  } else {
    dcf = 12.0;  // inches per ft
    hcf = 1.0;
    wcf = 1.0;
  }
  switch (o.PressUnits) {
  case TPressUnits::KPA: pcf = wconst::KPAperPSI * wconst::PSIperFT * o.SpGrav; break;
  case TPressUnits::Bar: pcf = wconst::BARperPSI * wconst::PSIperFT * o.SpGrav; break;
  // Pressure per foot of liquid column grows with specific gravity. At a gravity of 1, 30 metres
  // divided by 0.3048 gives about 98.4 feet.
  case TPressUnits::Meters: pcf = wconst::MperFT * o.SpGrav; break;
  case TPressUnits::Feet: pcf = o.SpGrav; break;
  default: pcf = wconst::PSIperFT * o.SpGrav; break;
  }
  net.Ucf[U_DEMAND] = qcf;
  net.Ucf[U_FLOW] = qcf;
  net.Ucf[U_ELEV] = hcf;
  net.Ucf[U_HEAD] = hcf;
  net.Ucf[U_LENGTH] = hcf;
  net.Ucf[U_PRESSURE] = pcf;
  net.Ucf[U_DIAM] = dcf;
  net.Ucf[U_POWER] = wcf;
  // There is no separate volume unit: volumes follow the length unit, cubic metres or cubic feet.
  net.Ucf[U_VOLUME] = hcf * hcf * hcf;
}

// Requires at least one point and strictly rising X, so a repeated X is refused too. The loop goes
// on after a bad curve, so one run reports them all. Later steps index the first and last points
// and divide by differences of X, which depends on this check.
int CheckCurves(TNetwork &net, const TMessageSink &sink) {
  int err = 0;
  for (const TCurve &c : net.Curves) {
    bool bad = c.X.empty();
    for (std::size_t i = 1; i < c.X.size(); i++)
      if (c.X[i] <= c.X[i - 1]) bad = true;
    if (bad) {
      sink(MsgElementError(ErrCurveOrder, "кривая", c.Id) + " (строка " + std::to_string(c.Line) + ")");
      err = ErrInput;
    }
  }
  return err;
}

// Compares levels as written, measured from the tank bottom, so it has to run before ConvertUnits
// adds elevations. Faulty tanks are reported one by one before the error is returned.
int InitTanks(TNetwork &net, const TMessageSink &sink) {
  int err = 0;
  for (TTank &tank : net.Tanks) {
    if (tank.IsReservoir()) continue;
    bool levelErr = tank.H0 > tank.Hmax || tank.Hmin > tank.Hmax || tank.H0 < tank.Hmin;
    if (tank.Vcurve >= 0 && !levelErr) {
      const TCurve &c = net.Curves[tank.Vcurve];
      const std::size_t n = c.X.size() - 1;
      // The curve must span the whole working range, since volumes are read from it at both
      // limits.
      if (tank.Hmin < c.X[0] || tank.Hmax > c.X[n]) {
        levelErr = true;
      } else {
        // These replace the volumes that the tank's row derived from its diameter.
        tank.Vmin = Interp(c.X, c.Y, tank.Hmin);
        tank.Vmax = Interp(c.X, c.Y, tank.Hmax);
        tank.V0 = Interp(c.X, c.Y, tank.H0);
        // Nominal diameter from the curve's mean slope.
        const double a = (c.Y[n] - c.Y[0]) / (c.X[n] - c.X[0]);
        // Stored as a diameter because ConvertUnits turns A into an area. A volume gain of 785.4
        // over 10 of level has slope 78.54 and gives a diameter of 10.
        tank.A = std::sqrt(4.0 * a / wconst::Pi);
      }
    }
    if (levelErr) {
      sink(MsgElementError(ErrTankLevels, "бак", net.NodeId(tank.Node)));
      err = ErrInput;
    }
  }
  return err;
}

// Fits h = a + b q^c through three points (shutoff head h0, then (q1, h1)
// and (q2, h2)); false when they do not describe a pump curve.
bool PowerCurve(double h0, double h1, double h2, double q1, double q2, double &a, double &b,
                double &c) {
  const double tiny = wconst::Tiny;
  // Head must fall and flow must rise by more than the tolerance from point to point; otherwise
  // the divisions and logarithms below break down.
  if (h0 < tiny || h0 - h1 < tiny || h1 - h2 < tiny || q1 < tiny || q2 - q1 < tiny) return false;
  a = h0;
  const double h4 = h0 - h1, h5 = h0 - h2;
  // Dividing the two head drops cancels b. For heads 100, 75 and 0 at flows 0, 100 and 200 the
  // drops are 25 and 100, so c is ln 4 / ln 2 = 2 and b is -25 / 100^2 = -0.0025.
  c = std::log(h5 / h4) / std::log(q2 / q1);
  if (c <= 0.0 || c > 20.0) return false;
  b = -h4 / std::pow(q1, c);
  return b < 0.0;
}

// Gives pumps the form H0 + R * q^N, a head loss, so a gain is negative. Unlike the curve and tank
// checks, it stops at the first faulty pump.
int InitPumps(TNetwork &net, const TMessageSink &sink) {
  for (TPump &pump : net.Pumps) {
    int code = 0;
    if (pump.Ptype == TPumpType::ConstHP) {
      pump.H0 = 0.0;
      pump.R = -8.814 * pump.Power;
      pump.N = -1.0;
      pump.Hmax = wconst::Big;
      pump.Qmax = wconst::Big;
      // Already in internal units: ConvertUnits leaves the flows of this pump type alone.
      pump.Q0 = 1.0;
      continue;
    }
    if (pump.Hcurve < 0) {
      // Without a curve: a fixed head gain when the row gives a head value;
      // a pump that holds a pressure needs neither.
      const double hvalue = pump.HeadValue;
      const bool held = pump.Hold >= 0;
      if (hvalue > 0.0 || held) {
        pump.Ptype = hvalue > 0.0 ? TPumpType::ConstHead : TPumpType::NoCurve;
        pump.Hfix = hvalue > 0.0 ? hvalue : 0.0;
        pump.Hmax = hvalue > 0.0 ? hvalue : wconst::Big;
        pump.Qmax = wconst::Big;
        // Scaled up by the flow factor because ConvertUnits divides it out again.
        pump.Q0 = 0.1 * net.Ucf[U_FLOW];  // 0.1 cfs to start from
        continue;
      }
      code = ErrPumpNoCurve;
    } else {
      const TCurve &c = net.Curves[pump.Hcurve];
      const std::size_t npts = c.X.size();
      double h0 = 0, h1 = 0, h2 = 0, q1 = 0, q2 = 0;
      if (npts == 1) {
        pump.Ptype = TPumpType::PowerFunc;
        q1 = c.X[0];
        h1 = c.Y[0];
        // One point is extended to three: flow 100 at head 75 gets a shutoff head of about 100 and
        // zero head at flow 200, which fits an exponent close to 2.
        h0 = 1.33334 * h1;
        q2 = 2.0 * q1;
        h2 = 0.0;
      } else if (npts == 3 && c.X[0] == 0.0) {
        pump.Ptype = TPumpType::PowerFunc;
        h0 = c.Y[0];
        q1 = c.X[1];
        h1 = c.Y[1];
        q2 = c.X[2];
        h2 = c.Y[2];
      } else {
        // Other point counts, or three points not starting at zero flow, are kept as a curve whose
        // heads must fall strictly.
        pump.Ptype = TPumpType::Custom;
        for (std::size_t m = 1; m < npts; m++)
          if (c.Y[m] >= c.Y[m - 1]) code = ErrPumpCurve;
        if (npts == 0) code = ErrPumpCurve;
        if (!code) {
          pump.Qmax = c.X[npts - 1];
          pump.Q0 = (c.X[0] + pump.Qmax) / 2.0;
          pump.Hmax = c.Y[0];
        }
      }
      if (pump.Ptype == TPumpType::PowerFunc) {
        double a, b, cc;
        if (!PowerCurve(h0, h1, h2, q1, q2, a, b, cc)) {
          code = ErrPumpCurve;
        } else {
          // Signs flip because the fit describes a gain and the pump stores a loss.
          pump.H0 = -a;
          pump.R = -b;
          pump.N = cc;
          pump.Q0 = q1;
          // The flow at which the fitted head reaches zero: with a = 100, b = -0.0025 and c = 2 it
          // is the square root of 40000, or 200.
          pump.Qmax = std::pow(-a / b, 1.0 / cc);
          pump.Hmax = h0;
        }
      }
    }
    if (code) {
      sink(MsgElementError(code, "насос", net.LinkId(pump.Link)));
      return ErrInput;
    }
  }
  return 0;
}

// Divides values in place, so it may run just once per network. Order matters inside: elevations
// come before the tank levels and control grades that add them, and diameters before the minor
// loss coefficients computed from them.
void ConvertUnits(TNetwork &net) {
  const double *ucf = net.Ucf;
  TOptions &o = net.Opt;
  for (TNode &node : net.Nodes) {
    node.El /= ucf[U_ELEV];
    for (TDemand &d : node.Demands) {
      d.Base /= ucf[U_DEMAND];
      d.BaseHdsm /= ucf[U_DEMAND];
    }
  }
  o.Pmin /= ucf[U_PRESSURE];
  o.Preq /= ucf[U_PRESSURE];
  o.PrecPress /= ucf[U_PRESSURE];
  o.PumpMinInp /= ucf[U_PRESSURE];
  for (TNode &node : net.Nodes) node.Preq /= ucf[U_PRESSURE];
  for (TPressHold &h : net.PressHolds) h.Pressure /= ucf[U_PRESSURE];
  // Emitter coefficients are per psi or per metre by the unit system,
  // whatever units the text gives pressures in.
  const double ke = net.EmitterFactor();
  for (int i = 0; i < net.Njuncs; i++) {
    TNode &node = net.Nodes[i];
    // Turns a discharge coefficient into a resistance by solving the emitter law for pressure.
    // Zero means no emitter and stays zero, which also avoids a division by zero.
    if (node.Ke > 0.0) node.Ke = ke / std::pow(node.Ke, o.Qexp);
  }
  for (TTank &tank : net.Tanks) {
    const double el = net.Nodes[tank.Node].El;
    // Levels become absolute heads: level 10 over a bottom at 100 feet is stored as 110.
    tank.H0 = el + tank.H0 / ucf[U_ELEV];
    tank.Hmin = el + tank.Hmin / ucf[U_ELEV];
    tank.Hmax = el + tank.Hmax / ucf[U_ELEV];
    // Until here A held a diameter, in feet or metres rather than inches or millimetres, hence the
    // elevation factor.
    tank.A = wconst::Pi * std::pow(tank.A / ucf[U_ELEV], 2) / 4.0;
    tank.V0 /= ucf[U_VOLUME];
    tank.Vmin /= ucf[U_VOLUME];
    tank.Vmax /= ucf[U_VOLUME];
    tank.Kb /= double(wconst::SecPerDay);
  }
  o.Kbulk /= double(wconst::SecPerDay);
  o.Kwall /= double(wconst::SecPerDay);
  o.FlowChangeLimit /= ucf[U_FLOW];
  o.HeadErrorLimit /= ucf[U_HEAD];
  for (int k = 0; k < net.Nlinks(); k++) {
    TLink &link = net.Links[k];
    if (link.Type <= TLinkType::Pipe) {
      // Darcy-Weisbach roughness is written in thousandths of a foot or in millimetres: 0.26 mm
      // over 304.8 gives 0.00085 feet. The other formulas' roughness is not scaled.
      if (o.Formula == THeadLoss::DW) link.Kc /= 1000.0 * ucf[U_ELEV];
      link.Diam /= ucf[U_DIAM];
      link.Len /= ucf[U_LENGTH];
      link.Km = wconst::MinorLossCoeff(link.Km, link.Diam);
      link.Kb /= double(wconst::SecPerDay);
      link.Kw /= double(wconst::SecPerDay);
    } else if (link.Type == TLinkType::Pump) {
      TPump &pump = net.Pumps[net.LinkPump[k]];
      if (pump.Ptype == TPumpType::ConstHP) {
        if (o.SiUnits) pump.R /= ucf[U_POWER];
      } else {
        if (pump.Ptype == TPumpType::ConstHead) pump.Hfix /= ucf[U_HEAD];
        if (pump.Ptype == TPumpType::PowerFunc) {
          pump.H0 /= ucf[U_HEAD];
          // R multiplies flow to the power N, so it takes the flow factor to that same power, and
          // the head factor once.
          pump.R *= std::pow(ucf[U_FLOW], pump.N) / ucf[U_HEAD];
        }
        pump.Q0 /= ucf[U_FLOW];
        pump.Qmax /= ucf[U_FLOW];
        pump.Hmax /= ucf[U_HEAD];
      }
    } else {
      link.Diam /= ucf[U_DIAM];
      link.Km = wconst::MinorLossCoeff(link.Km, link.Diam);
      // ChangeStatus leaves the missing marker on a valve fixed open or closed, and scaling would
      // destroy it.
      if (link.Kc != wconst::Missing) {
        switch (link.Type) {
        case TLinkType::FCV: link.Kc /= ucf[U_FLOW]; break;
        case TLinkType::PRV: case TLinkType::PSV: case TLinkType::PBV: link.Kc /= ucf[U_PRESSURE]; break;
        default: break;
        }
      }
    }
  }
  for (TControl &c : net.Controls) {
    const TLink &link = net.Links[c.Link];
    if (c.Node >= 0) {
      const double el = net.Nodes[c.Node].El;
      // A grade at a tank is a level and at a junction a pressure; both end as absolute head.
      c.Grade = c.Node >= net.Njuncs ? el + c.Grade / ucf[U_ELEV] : el + c.Grade / ucf[U_PRESSURE];
    }
    if (c.Setting != wconst::Missing) {
      switch (link.Type) {
      case TLinkType::PRV: case TLinkType::PSV: case TLinkType::PBV: c.Setting /= ucf[U_PRESSURE]; break;
      case TLinkType::FCV: c.Setting /= ucf[U_FLOW]; break;
      default: break;
      }
    }
  }
}

}  // namespace

// Runs the steps in dependency order and returns 0 or an error code. Pump setup needs the flow
// factor from InitUnits, and the pump and tank checks work on input units, so conversion comes
// last. After an error the network is left partly prepared and unconverted.
int PrepareNetwork(TNetwork &net, const TMessageSink &sink) {
  int err = CheckCurves(net, sink);
  if (err) return err;
  AdjustData(net);
  // A missing default pattern is reported but does not stop the preparation.
  if (net.Opt.DefPatGiven && net.Opt.DefPat < 0) sink(MsgNoDefaultPattern(net.Opt.DefPatId));
  InitUnits(net);
  err = InitPumps(net, sink);
  if (!err) err = InitTanks(net, sink);
  if (err) return err;
  ConvertUnits(net);
  return 0;
}
