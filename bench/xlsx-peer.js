// The peers of bench_xlsx, run by node from tests/node_modules:
//   node xlsx-peer.js make FILE        writes the benchmark workbook with exceljs
//   node xlsx-peer.js read FILE ROUNDS reads it with SheetJS ROUNDS times and
//                                      prints the mean milliseconds per read
const path = require('path');
const modules = path.join(__dirname, '..', 'tests', 'node_modules');
const [, , verb, file, rounds] = process.argv;

async function make() {
  const ExcelJS = require(path.join(modules, 'exceljs'));
  const wb = new ExcelJS.Workbook();
  const sheet = wb.addWorksheet('Data');
  for (let r = 0; r < 1000; r++) {
    const row = [];
    for (let c = 0; c < 40; c++) {
      if (c % 3 === 0) row.push(`text ${r % 97} ${c}`);             // shared strings, repeated
      else if (c % 3 === 1) row.push(r * 40 + c + 0.25);             // numbers
      else row.push(new Date(Date.UTC(2000 + (r % 25), c % 12, 1 + (r % 28)))); // dates
    }
    sheet.addRow(row);
  }
  for (let c = 0; c < 40; c++) {
    if (c % 3 === 1) sheet.getColumn(c + 1).numFmt = '#,##0.00';
    if (c % 3 === 2) sheet.getColumn(c + 1).numFmt = 'm/d/yy';
  }
  await wb.xlsx.writeFile(file);
}

function read() {
  const XLSX = require(path.join(modules, 'xlsx'));
  const n = Number(rounds) || 1;
  let cells = 0;
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) {
    const wb = XLSX.readFile(file, { cellDates: false });
    const sheet = wb.Sheets[wb.SheetNames[0]];
    // Display texts of every cell, as the preview shows them.
    const rows = XLSX.utils.sheet_to_json(sheet, { header: 1, raw: false, defval: '' });
    cells += rows.reduce((sum, row) => sum + row.length, 0);
  }
  const ms = Number(process.hrtime.bigint() - start) / 1e6 / n;
  console.log(`${ms} ${cells / n}`);
}

if (verb === 'make') make(); else read();
