// Water quality of a network's nodes and links at every whole hour, written
// by EPANET 2.3.5 as the npm package epanet-js 0.9.0 holds it: hydraulics
// solved first, then the quality run with the file's own quality type and
// step. Writes OUTDIR/NAME.quality.csv with rows t,kind,id,quality (kind N
// or L) in the units the engine reports: the file's concentration units,
// hours of age or percent of trace.
//
// Usage (never run by CI): cd tools/oracle && npm install
//   node epanet-qual-ref.mjs NETWORK.inp OUTDIR [--age | --trace NODE] [--name NAME]
// --age and --trace set the quality type through the engine instead of the
// file; --name names the output file (default: the network's name).

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { Project, Workspace } from "epanet-js";
import { EpanetEngine } from "epanet-js/engines/v2.3.5";

const EN = { NODECOUNT: 0, LINKCOUNT: 2, QUALITY: 12, LINKQUAL: 14, AGE: 2, TRACE: 3 };

async function main() {
  const args = process.argv.slice(2);
  const option = (flag) => {
    const i = args.indexOf(flag);
    return i >= 0 ? args.splice(i, 2)[1] : undefined;
  };
  const age = args.includes("--age");
  if (age) args.splice(args.indexOf("--age"), 1);
  const trace = option("--trace");
  const given = option("--name");
  const [inpPath, outDir] = args;
  if (!inpPath || !outDir) {
    console.error("usage: node epanet-qual-ref.mjs NETWORK.inp OUTDIR [--age | --trace NODE] [--name NAME]");
    process.exit(2);
  }
  const name = given || path.basename(inpPath).replace(/\.inp$/i, "");
  const ws = new Workspace();
  const wasm = new URL("EpanetEngine.wasm", import.meta.resolve("epanet-js/engines/v2.3.5"));
  await ws.loadModuleVersion(() => EpanetEngine({ wasmBinary: fs.readFileSync(fileURLToPath(wasm)) }));
  if (ws.version !== 20305) throw new Error(`EPANET ${ws.version} loaded, 20305 expected`);
  const model = new Project(ws);
  ws.writeFile("net.inp", fs.readFileSync(inpPath));
  model.open("net.inp", "net.rpt", "");
  const nnodes = model.getCount(EN.NODECOUNT), nlinks = model.getCount(EN.LINKCOUNT);
  const rows = ["t,kind,id,quality"];
  if (age) model.setQualityType(EN.AGE, "", "", "");
  if (trace) model.setQualityType(EN.TRACE, "", "", trace);
  model.solveH();
  model.openQ();
  model.initQ(0);
  let tstep = 0;
  do {
    const t = model.runQ();
    if (t % 3600 === 0) {
      for (let i = 1; i <= nnodes; i++) rows.push(`${t},N,${model.getNodeId(i)},${model.getNodeValue(i, EN.QUALITY).toFixed(6)}`);
      for (let k = 1; k <= nlinks; k++) rows.push(`${t},L,${model.getLinkId(k)},${model.getLinkValue(k, EN.LINKQUAL).toFixed(6)}`);
    }
    tstep = model.nextQ();
  } while (tstep > 0);
  model.closeQ();
  model.close();
  fs.mkdirSync(outDir, { recursive: true });
  fs.writeFileSync(path.join(outDir, `${name}.quality.csv`), rows.join("\n") + "\n");
}

main().catch((e) => {
  console.error(e.message || e);
  process.exit(1);
});
