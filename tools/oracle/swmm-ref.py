#!/usr/bin/env python3
"""Reference results of a sewer model from the SWMM 5.2 engine.

Runs the engine's command-line program on an input file and writes, beside
the given output prefix, NAME.nodes.csv and NAME.links.csv in the form of
tests/data/oracle/swmm/README.md: every node and link at every report time,
in the engine's element order, values as its binary output file holds them.

    SWMM_RUN=/path/to/runswmm swmm-ref.py model.inp out/ref/model

SWMM is built from its public source outside this repository (see the
README of tools/oracle); nothing of it is kept here.
"""

import datetime
import os
import struct
import subprocess
import sys
import tempfile

NODE_VARS = 6  # depth, head, volume, lateral inflow, total inflow, flooding
LINK_VARS = 5  # flow, depth, velocity, volume, capacity


def simulation_start(inp):
    """START_DATE and START_TIME of the model as days since 1899-12-30, the
    epoch of the dates in the binary output file."""
    words = {}
    with open(inp, encoding="latin-1") as f:
        for line in f:
            w = line.split(";")[0].split()
            if len(w) >= 2 and w[0].upper() in ("START_DATE", "START_TIME"):
                words[w[0].upper()] = w[1]
    m, d, y = (int(x) for x in words["START_DATE"].split("/"))
    parts = [float(x) for x in words.get("START_TIME", "0:00:00").split(":")] + [0.0, 0.0]
    seconds = parts[0] * 3600 + parts[1] * 60 + parts[2]
    return (datetime.date(y, m, d) - datetime.date(1899, 12, 30)).days + seconds / 86400.0


def read_out(path, start):
    with open(path, "rb") as f:
        data = f.read()
    ints = lambda at, n=1: struct.unpack_from("<%di" % n, data, at)
    id_pos, prop_pos, results_pos, periods, error, magic = ints(len(data) - 24, 6)
    if error:
        raise SystemExit("the engine reported error %d" % error)
    subcatch, nodes, links, polluts = ints(12, 4)
    names = []
    at = id_pos
    for _ in range(subcatch + nodes + links + polluts):
        (n,) = ints(at)
        names.append(data[at + 4:at + 4 + n].decode("latin-1"))
        at += 4 + n
    node_names = names[subcatch:subcatch + nodes]
    link_names = names[subcatch + nodes:subcatch + nodes + links]
    # The counts of computed variables follow the saved element properties.
    at = prop_pos + 4 * ((subcatch + 2) + (3 * nodes + 4) + (5 * links + 6))
    (subcatch_vars,) = ints(at)
    at += 4 + 4 * subcatch_vars
    (node_vars,) = ints(at)
    at += 4 + 4 * node_vars
    (link_vars,) = ints(at)
    at += 4 + 4 * link_vars
    (sys_vars,) = ints(at)
    per_period = 8 + 4 * (subcatch * subcatch_vars + nodes * node_vars + links * link_vars + sys_vars)
    rows_n, rows_l = [], []
    for p in range(periods):
        at = results_pos + p * per_period
        (date,) = struct.unpack_from("<d", data, at)
        t = round((date - start) * 86400.0)
        at += 8 + 4 * subcatch * subcatch_vars
        for i, name in enumerate(node_names):
            v = struct.unpack_from("<%df" % NODE_VARS, data, at + 4 * i * node_vars)
            rows_n.append((t, name, v))
        at += 4 * nodes * node_vars
        for i, name in enumerate(link_names):
            v = struct.unpack_from("<%df" % LINK_VARS, data, at + 4 * i * link_vars)
            rows_l.append((t, name, v))
    return rows_n, rows_l


def write_csv(path, head, rows):
    with open(path, "w", newline="\n") as f:
        f.write(head + "\n")
        for t, name, values in rows:
            f.write("%d,%s,%s\n" % (t, name, ",".join("%.7g" % x for x in values)))


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    inp, prefix = sys.argv[1], sys.argv[2]
    run = os.environ.get("SWMM_RUN", "runswmm")
    with tempfile.TemporaryDirectory() as tmp:
        rpt, out = os.path.join(tmp, "run.rpt"), os.path.join(tmp, "run.out")
        # Every element is written, whatever the model's own report section says.
        model = os.path.join(tmp, "run.inp")
        with open(inp, "rb") as src, open(model, "wb") as dst:
            dst.write(src.read() + b"\r\n[REPORT]\r\nNODES ALL\r\nLINKS ALL\r\n")
        subprocess.run([run, model, rpt, out], check=True, stdout=subprocess.DEVNULL)
        nodes, links = read_out(out, simulation_start(inp))
        with open(rpt, encoding="latin-1") as f:
            report = f.read()
    write_csv(prefix + ".nodes.csv", "t_seconds,id,depth,head,volume,lateral_inflow,total_inflow,flooding", nodes)
    write_csv(prefix + ".links.csv", "t_seconds,id,flow,depth,velocity,volume,capacity", links)
    for line in report.splitlines():
        if "Continuity Error" in line:
            print(line.strip())


if __name__ == "__main__":
    main()
