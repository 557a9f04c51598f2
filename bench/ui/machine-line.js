// The line about the machine every benchmark prints next to its figures
// (cores, load, cost of a fresh page fault), from bench/lib/machine_line.py.
"use strict";
const { execFileSync } = require("node:child_process");
const path = require("node:path");

function machineLine() {
    return execFileSync("python3", [path.join(__dirname, "../lib/machine_line.py")], { encoding: "utf8" }).trim();
}

module.exports = { machineLine };
