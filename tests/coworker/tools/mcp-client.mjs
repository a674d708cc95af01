// Drives `corbelia --mcp` with the official MCP client over stdio, as the
// Claude Code tool does, and checks each tool's answer. Arguments: the
// corbelia executable, then a JSON file naming the library, the change log
// and the fixture's item ids. Prints the ids it made as one JSON line.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const [corbelia, fixtureFile] = process.argv.slice(2);
const fixture = JSON.parse(readFileSync(fixtureFile, 'utf8'));
const transport = new StdioClientTransport({
  command: corbelia,
  args: ['--mcp'],
  env: { ...process.env, CORBELIA_LIBRARY: fixture.library, COWORKER_UNDO: fixture.undo, COWORKER_FOLDER: fixture.projects },
  stderr: 'inherit',
});
const client = new Client({ name: 'corbelia-test', version: '1.0.0' });
await client.connect(transport);

const { tools } = await client.listTools();
assert.equal(tools.length, 26);
const seeScreen = tools.find((t) => t.name === 'see_screen');
assert.deepEqual(seeScreen.inputSchema, { type: 'object', properties: {}, required: [] });

async function call(name, args, failing = false) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.content[0].type, 'text');
  assert.equal(result.isError, failing, `${name}: ${result.content[0].text}`);
  return result.content[0].text;
}
const idIn = (text) => /\(id: ([^)]+)\)/.exec(text)[1];

const found = await call('search', { query: '  budget  ' });
assert.match(found, new RegExp(`^- \\[page\\] Budget notes \\(id: ${fixture.budget}\\) · in the top level`));
// Words inside files come from the workspace index's hits, with their pages
// (the keyword search's passages would list pages 2 and 4).
const paper = await call('search', { query: 'elasticity' });
assert.match(paper, new RegExp(`^- \\[file\\] Paper\\.pdf \\(id: ${fixture.paper}\\) · in Projects · on page 2\n    p\\. 2 — Elasticity defined and used`));
assert.doesNotMatch(paper, /page 4/);
// No model for search by meaning runs in a test: the answer says so.
assert.equal(await call('search', { query: 'zebra', within: fixture.projects }), "Nothing matches “zebra” in Projects. Try other words for it. (Search by meaning isn't available on this computer, so only its words were looked for.)");

// Omitted parentId: where the person is (COWORKER_FOLDER).
const created = await call('create_page', { title: 'Plan', markdown: 'Middle' });
assert.match(created, /^Created page “Plan” \(id: .+\) in Projects\.$/);
const plan = idIn(created);
assert.equal(await call('write_page', { id: plan, mode: 'replace', text: 'Middle line' }), 'Rewrote “Plan”.');
assert.equal(await call('write_page', { id: plan, mode: 'append', text: 'Last line' }), 'Added to “Plan”.');
assert.equal(await call('write_page', { id: plan, mode: 'prepend', text: '# Heading' }), 'Added to the top of “Plan”.');
assert.equal(await call('edit_page', { id: plan, edits: [{ old: 'Middle line', new: 'Centre line' }] }), 'Edited “Plan” (1 change).');
assert.equal(await call('rename', { id: plan, title: 'Better plan' }), 'Renamed page “Plan” to “Better plan”.');
assert.equal(await call('move', { ids: [plan], toFolderId: null }), 'Moved 1 item to the top level.');
assert.equal(await call('set_color', { ids: [fixture.projects], color: 'grey' }, true), 'Unknown colour.');
assert.equal(await call('set_color', { ids: [fixture.projects], color: 'green' }), 'Coloured 1 item green.');
assert.equal(await call('arrange', { ids: fixture.pages }), 'Arranged 5 items in 3 columns.');
assert.equal(await call('trash', { ids: fixture.pages.slice(0, 3) }), 'Trashed page “P0”, page “P1”, page “P2”.');
assert.equal(await call('restore', { ids: [fixture.pages[0], 'unknown'] }), 'Restored page “P0”.');
assert.equal(await call('make_fan', { ids: [plan, fixture.budget] }, true),
  "Those cards are at the top level of the space; a fan's cards share one folder (move them into one first).");
assert.equal(await call('make_fan', { ids: [plan, fixture.pages[3]] }, true),
  "Those cards are in different folders; a fan's cards share one folder (move them first).");
assert.equal(await call('make_fan', { ids: [fixture.pages[3], fixture.pages[4]] }), 'Stacked page “P3”, page “P4” into a fan.');
assert.equal(await call('make_fan', { ids: [plan] }, true), 'A fan needs at least two cards.');
assert.equal(await call('make_fan', { ids: [fixture.pages[3], fixture.pages[3]] }, true), 'A fan needs at least two cards.');
const saved = await call('save_link', { url: 'https://example.com/guide', parentId: null });
const link = idIn(saved);
assert.equal(await call('set_link_notes', { id: link, notes: 'Read later', mode: 'append' }), 'Added to the notes on “example.com”.');
assert.equal(await call('save_link', { url: 'http://127.1/' }, true),
  'http://127.1/ is on this computer or its local network, not the web: only websites are saved as links.');
assert.equal(await call('Search', {}, true), 'Unknown tool Search.');
assert.equal(await call('read', { ids: ['?'] }, true), 'No item with id ?.');

await client.close();

// Word and Excel files show their first page as their cards draw it, also
// where no LibreOffice draws pages for the index (none is on this PATH);
// only the first page, and a file that draws nothing is refused.
const headless = new Client({ name: 'corbelia-test', version: '1.0.0' });
await headless.connect(new StdioClientTransport({
  command: corbelia,
  args: ['--mcp'],
  env: { ...process.env, PATH: '/nonexistent', CORBELIA_LIBRARY: fixture.library, COWORKER_UNDO: fixture.undo },
  stderr: 'inherit',
}));
const firstPages = {};
// A presentation whose slides can't be drawn shows the picture of its first
// slide that came in the package.
for (const [key, title] of [['docx', 'Notes.docx'], ['xlsx', 'Crops.xlsx'], ['cover', 'Cover.pptx']]) {
  const result = await headless.callTool({ name: 'look', arguments: { id: fixture[key] } });
  assert.equal(result.isError, false, result.content[0].text);
  assert.equal(result.content[0].text, `The first page of file “${title}” follows.`);
  assert.equal(result.content.length, 2);
  assert.equal(result.content[1].type, 'image');
  assert.equal(result.content[1].mimeType, 'image/jpeg');
  firstPages[key] = result.content[1].data;
}
const corner = await headless.callTool({ name: 'look', arguments: { id: fixture.docx, zoom: [0, 0, 0.5, 0.25] } });
assert.equal(corner.content[0].text,
  'The first page of file “Notes.docx” (the part from 0% across and 0% down, 50% by 25% of it, close up) follows.');
assert.equal(corner.content[1].type, 'image');
const refusal = async (args) => {
  const result = await headless.callTool({ name: 'look', arguments: args });
  assert.equal(result.isError, true, result.content[0].text);
  return result.content[0].text;
};
assert.equal(await refusal({ id: fixture.xlsx, page: 2 }),
  'Only the first page of file “Crops.xlsx” can be shown as a picture: read_pages has its words.');
assert.equal(await refusal({ id: fixture.pptx }), 'file “Broken.pptx” can\'t be shown as a picture: read it instead.');
await headless.close();
console.log(JSON.stringify({ plan, link, firstPages }));
