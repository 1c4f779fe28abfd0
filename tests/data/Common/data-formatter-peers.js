// Formats spreadsheet-style cases with two independent implementations, for
// the formatter's comparison test (tests/Common/DataFormatterPeersTest.cpp).
//
// Input: JSON lines {"code": text, "value": text, "number": bool}, from the
// file named by the first argument (standard input without one); with
// "number" true the value goes to both as the number it reads as (a date is
// its serial), otherwise as text.
// Output: one JSON line per case, in order:
//   {"ssf": text | null, "ssfError": text | null,
//    "numfmt": text | null, "numfmtError": text | null}
// The packages live in tests/node_modules (npm ci in tests/).
'use strict';
const fs = require('fs');
const SSF = require('ssf');
const numfmt = require('numfmt');

const kNumfmtOptions = { locale: 'en-US', throws: true };

function Run(format) {
    try {
        const text = format();
        return [typeof text === 'string' ? text : String(text), null];
    } catch (e) {
        return [null, String(e && e.message ? e.message : e)];
    }
}

const input = process.argv.length > 2 ? fs.readFileSync(process.argv[2], 'utf8')
                                      : fs.readFileSync(0, 'utf8');
const out = [];
for (const line of input.split('\n')) {
    if (line.trim() === '') continue;
    const c = JSON.parse(line);
    const value = c.number ? Number(c.value.trim()) : c.value;
    const [ssf, ssfError] = Run(() => SSF.format(c.code, value));
    const [nf, nfError] = Run(() => numfmt.format(c.code, value, kNumfmtOptions));
    out.push(JSON.stringify({ ssf: ssf, ssfError: ssfError, numfmt: nf, numfmtError: nfError }));
}
process.stdout.write(out.length ? out.join('\n') + '\n' : '');
