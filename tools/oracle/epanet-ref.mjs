// Reference results of a water network, written by EPANET 2.3.5 as the npm
// package epanet-js 0.9.0 holds it (EPANET compiled to WebAssembly, MIT; the
// package carries several EPANET versions and this script loads its
// "engines/v2.3.5" build, the version the reference files were made with).
//
// Usage (Debian's nodejs and npm; never run by CI):
//   cd tools/oracle && npm install
//   node epanet-ref.mjs NETWORK.inp OUTDIR [--hours]
// writes OUTDIR/NAME.nodes.csv, NAME.links.csv, NAME.steps.csv and, when the
// network has pumps, NAME.pumps.csv in the format of the oracle README
// (tests/data/oracle/epanet/README.md): every hydraulic time of the run, or
// with --hours only the whole hours (steps.csv always lists every time).

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Project, Workspace } from "epanet-js";
import { EpanetEngine } from "epanet-js/engines/v2.3.5";

// Toolkit codes (epanet2_enums.h).
const EN = {
  NODECOUNT: 0, LINKCOUNT: 2, PUMP: 2,
  DEMAND: 9, HEAD: 10, PRESSURE: 11,
  FLOW: 8, STATUS: 11, SETTING: 12, ENERGY: 13, PUMP_EFFIC: 17,
  ITERATIONS: 0, RELATIVEERROR: 1,
};

// C's "%.3g": three significant digits, exponent form below 1e-4.
function g3(x) {
  if (x === 0) return "0";
  const exp = Math.floor(Math.log10(Math.abs(x)));
  if (exp < -4 || exp >= 3) {
    const [m, e] = x.toExponential(2).split("e");
    const n = Number(e);
    const mant = m.replace(/\.?0+$/, "");
    return `${mant}e${n < 0 ? "-" : "+"}${String(Math.abs(n)).padStart(2, "0")}`;
  }
  return Number(x.toPrecision(3)).toString();
}

async function main() {
  const args = process.argv.slice(2);
  const hoursOnly = args.includes("--hours");
  const [inpPath, outDir] = args.filter((a) => !a.startsWith("--"));
  if (!inpPath || !outDir) {
    console.error("usage: node epanet-ref.mjs NETWORK.inp OUTDIR [--hours]");
    process.exit(2);
  }
  const name = path.basename(inpPath).replace(/\.inp$/i, "");
  const ws = new Workspace();
  // Node cannot fetch the engine's file:// address: hand it the bytes.
  const wasm = new URL("EpanetEngine.wasm", import.meta.resolve("epanet-js/engines/v2.3.5"));
  const wasmBinary = fs.readFileSync(fileURLToPath(wasm));
  await ws.loadModuleVersion(() => EpanetEngine({ wasmBinary }));
  if (ws.version !== 20305) throw new Error(`EPANET ${ws.version} loaded, 20305 expected`);
  const model = new Project(ws);
  ws.writeFile("net.inp", fs.readFileSync(inpPath));
  model.open("net.inp", "net.rpt", "");

  const nnodes = model.getCount(EN.NODECOUNT);
  const nlinks = model.getCount(EN.LINKCOUNT);
  const nodeIds = [], linkIds = [], pumps = [];
  for (let i = 1; i <= nnodes; i++) nodeIds.push(model.getNodeId(i));
  for (let k = 1; k <= nlinks; k++) {
    linkIds.push(model.getLinkId(k));
    if (model.getLinkType(k) === EN.PUMP) pumps.push(k);
  }

  const nodes = ["t,id,head,pressure,demand"];
  const links = ["t,id,flow,status,setting"];
  const steps = ["t,iterations,relative_error"];
  const pumpRows = ["t,id,power_kw,efficiency"];
  model.openH();
  model.initH(0);
  let tstep = 0;
  do {
    const t = model.runH();
    const iterations = model.getStatistic(EN.ITERATIONS);
    const relerr = model.getStatistic(EN.RELATIVEERROR);
    steps.push(`${t},${iterations},${g3(relerr)}`);
    if (!hoursOnly || t % 3600 === 0) {
      for (let i = 1; i <= nnodes; i++) {
        const v = [EN.HEAD, EN.PRESSURE, EN.DEMAND].map((c) => model.getNodeValue(i, c).toFixed(6));
        nodes.push(`${t},${nodeIds[i - 1]},${v.join(",")}`);
      }
      for (let k = 1; k <= nlinks; k++) {
        const q = model.getLinkValue(k, EN.FLOW).toFixed(6);
        const s = model.getLinkValue(k, EN.STATUS);
        const set = model.getLinkValue(k, EN.SETTING).toFixed(6);
        links.push(`${t},${linkIds[k - 1]},${q},${s},${set}`);
      }
      for (const k of pumps) {
        const kw = model.getLinkValue(k, EN.ENERGY).toFixed(6);
        const eff = model.getLinkValue(k, EN.PUMP_EFFIC).toFixed(4);  // a fraction
        pumpRows.push(`${t},${linkIds[k - 1]},${kw},${eff}`);
      }
    }
    tstep = model.nextH();
  } while (tstep > 0);
  model.closeH();
  model.close();

  fs.mkdirSync(outDir, { recursive: true });
  const write = (suffix, rows) => fs.writeFileSync(path.join(outDir, `${name}.${suffix}.csv`), rows.join("\n") + "\n");
  write("nodes", nodes);
  write("links", links);
  write("steps", steps);
  if (pumps.length > 0) write("pumps", pumpRows);
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
