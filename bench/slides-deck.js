// Writes the 50-slide presentation of bench_slides with pptxgenjs
// (tests/node_modules): node bench/slides-deck.js OUT.pptx [SLIDES]
const path = require("path");
const PptxGenJS = require(path.join(__dirname, "../tests/node_modules/pptxgenjs"));

const out = process.argv[2];
const count = Number(process.argv[3] || 50);
const pptx = new PptxGenJS();
pptx.layout = "LAYOUT_16x9";
for (let i = 0; i < count; i++) {
  const s = pptx.addSlide();
  s.addText(`Slide ${i + 1}: a title of some length`, { x: 0.5, y: 0.3, w: 9, h: 0.8, fontSize: 30, bold: true, color: "1F3864" });
  switch (i % 5) {
    case 0:
      s.addText([
        { text: "A first point that runs over most of the line", options: { bullet: true } },
        { text: "A second point", options: { bullet: true } },
        { text: "A point one level in", options: { bullet: true, indentLevel: 1 } },
        { text: "A numbered step", options: { bullet: { type: "number" } } },
        { text: "Another numbered step", options: { bullet: { type: "number" } } },
      ], { x: 0.7, y: 1.3, w: 8.5, h: 3.6, fontSize: 20, valign: "top" });
      break;
    case 1:
      s.addTable([["Region", "2023", "2024", "Change"], ["North", "12", "14", "+2"], ["South", "19", "11", "-8"],
                  ["East", "7", "16", "+9"], ["West", "15", "9", "-6"]],
        { x: 0.7, y: 1.3, w: 8.5, fontSize: 14, border: { type: "solid", pt: 1, color: "7F7F7F" },
          fill: { color: "F7F7F7" } });
      break;
    case 2:
      s.addShape(pptx.shapes.RECTANGLE, { x: 0.5, y: 1.4, w: 2.5, h: 1.6, fill: { color: "4472C4" }, line: { color: "1F3864", width: 2 } });
      s.addShape(pptx.shapes.OVAL, { x: 3.4, y: 1.4, w: 2.5, h: 1.6, fill: { color: "ED7D31" } });
      s.addShape(pptx.shapes.RIGHT_ARROW, { x: 6.3, y: 1.7, w: 3, h: 1, fill: { color: "70AD47" } });
      s.addShape(pptx.shapes.RECTANGLE, { x: 3, y: 3.5, w: 4, h: 1.4, fill: { color: "FFFFFF" }, line: { color: "7F7F7F", width: 1 },
        shadow: { type: "outer", blur: 6, offset: 4, angle: 45, color: "000000", opacity: 0.45 } });
      break;
    case 3:
      s.addText("A longer paragraph of body text that wraps over several lines in its box, as slides often carry, " +
        "with a second sentence to make it longer still and a third for good measure.", { x: 0.5, y: 1.3, w: 4.3, h: 3.5, fontSize: 18, valign: "top" });
      s.addText("Centred in a filled box", { x: 5.2, y: 1.3, w: 4.3, h: 3.5, fontSize: 22, align: "center", valign: "middle", fill: { color: "DEEBF7" } });
      break;
    default:
      s.background = { color: "1F3864" };
      s.addText("A closing statement", { x: 0.5, y: 2.2, w: 9, h: 1.2, fontSize: 40, bold: true, color: "FFFFFF", align: "center" });
  }
}
pptx.writeFile({ fileName: out });
