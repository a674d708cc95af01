// The peers of bench_docx, run by node from tests/node_modules:
//   node docx-peer.js make FILE         writes a document of about 300 pages
//                                       with the npm docx package
//   node docx-peer.js read FILE ROUNDS  converts it with mammoth ROUNDS times
//                                       and prints the mean milliseconds
const fs = require('fs');
const path = require('path');
const modules = path.join(__dirname, '..', 'tests', 'node_modules');
const [, , verb, file, rounds] = process.argv;

async function make() {
  const { Document, Packer, Paragraph, TextRun, HeadingLevel, Table, TableRow, TableCell } =
    require(path.join(modules, 'docx'));
  const children = [];
  const words = 'the quick brown fox jumps over a lazy dog while seven clocks chime '.repeat(4);
  for (let chapter = 0; chapter < 100; chapter++) {
    children.push(new Paragraph({ text: `Chapter ${chapter + 1}`, heading: HeadingLevel.HEADING_1 }));
    for (let p = 0; p < 24; p++) {
      children.push(new Paragraph({
        children: [new TextRun(words), new TextRun({ text: 'bold words ', bold: true }), new TextRun({ text: words, italics: true })],
      }));
    }
    for (let i = 0; i < 6; i++) children.push(new Paragraph({ text: `Point ${i + 1} of ${chapter + 1}`, bullet: { level: i % 2 } }));
    children.push(new Table({
      rows: [0, 1, 2, 3].map((r) => new TableRow({
        children: [0, 1, 2].map((c) => new TableCell({ children: [new Paragraph(`cell ${r}.${c}`)] })),
      })),
    }));
  }
  fs.writeFileSync(file, await Packer.toBuffer(new Document({ sections: [{ children }] })));
}

async function read() {
  const mammoth = require(path.join(modules, 'mammoth'));
  const n = Number(rounds) || 1;
  let length = 0;
  const start = process.hrtime.bigint();
  for (let i = 0; i < n; i++) length += (await mammoth.convertToHtml({ path: file })).value.length;
  const ms = Number(process.hrtime.bigint() - start) / 1e6 / n;
  console.log(`${ms} ${length / n}`);
}

if (verb === 'make') make(); else read();
