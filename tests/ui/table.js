// Runs a table of cases and reports every row that differs at once.
"use strict";
const assert = require("node:assert/strict");

function checkTable(rows, run) {
    const wrong = [];
    for (const [what, input, ...expected] of rows) {
        const want = expected.length === 1 ? expected[0] : expected;
        const got = run(input);
        if (JSON.stringify(got) !== JSON.stringify(want)) wrong.push({ what, input, got, want });
    }
    assert.deepEqual(wrong, []);
}

module.exports = { checkTable };
