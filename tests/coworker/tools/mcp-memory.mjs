// Drives the memory tools of `corbelia --mcp` with the official MCP client
// while a window shows the same library. Arguments: the corbelia executable
// and the library's root. Between steps it prints a line naming what it did
// and waits for a line on stdin, so the test can look at the window first.
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import { createInterface } from 'node:readline';

const [corbelia, library] = process.argv.slice(2);
const lines = createInterface({ input: process.stdin })[Symbol.asyncIterator]();
async function step(name, result = {}) {
  console.log(JSON.stringify({ step: name, ...result }));
  const { done } = await lines.next();
  assert.equal(done, false, `the test went away after ${name}`);
}

const client = new Client({ name: 'corbelia-test', version: '1.0.0' });
await client.connect(new StdioClientTransport({
  command: corbelia,
  args: ['--mcp'],
  env: { ...process.env, CORBELIA_LIBRARY: library },
  stderr: 'inherit',
}));
async function call(name, args, failing = false) {
  const result = await client.callTool({ name, arguments: args });
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  assert.equal(result.isError ?? false, failing, `${name}: ${result.content[0].text}`);
  return result.content[0].text;
}
const idIn = (text) => /\(id: ([^)]+)\)/.exec(text)[1];

const names = (await client.listTools()).tools.map((t) => t.name);
assert.deepEqual(names.slice(-3), ['memory_recall', 'memory_save', 'memory_forget']);
assert.equal(await call('memory_recall', { query: 'thesis' }), 'Your memory is empty.');
assert.equal(await call('memory_save', { kind: 'Topic', title: 'Elasticity' }),
  'Give a kind: profile, topic, area, person or project.');
assert.equal(await call('memory_save', { kind: 'topic', title: '   ' }), 'Give it a title.');

const thesisReply = await call('memory_save', { kind: 'project', title: 'Thesis', summary: 'Due in May', body: 'Chapter one is done.' });
const thesis = idIn(thesisReply);
assert.equal(thesisReply, `Saved to memory: [project] Thesis (id: ${thesis}).`);
const nadiaReply = await call('memory_save', { kind: 'person', title: 'Nadia', summary: 'Their tutor' });
const nadia = idIn(nadiaReply);
assert.equal(nadiaReply, `Saved to memory: [person] Nadia (id: ${nadia}).`);
// The same kind and title in other letters is the same entry.
assert.equal(await call('memory_save', { kind: 'person', title: 'NADIA', summary: 'Their tutor, in economics' }),
  `Saved to memory: [person] NADIA (id: ${nadia}).`);
await step('saved', { thesis, nadia });

assert.match(await call('memory_recall', { query: 'thesis chapter' }),
  new RegExp(`^## \\[project\\] Thesis \\(id: ${thesis}\\) · updated [^\\n]+\\nDue in May\\n\\nChapter one is done\\.$`));
assert.equal(await call('memory_recall', {}),
  `- [person] NADIA (id: ${nadia}): Their tutor, in economics\n- [project] Thesis (id: ${thesis}): Due in May`);
assert.equal(await call('memory_recall', { query: 'what did I say about it' }),
  'Nothing in memory matches “what did I say about it”. Entries: [person] NADIA, [project] Thesis');

assert.equal(await call('memory_forget', { id: 'gone' }), 'No memory entry with id gone.');
assert.equal(await call('memory_forget', { id: nadia }), 'Forgot NADIA.');
await step('forgot');

// The test has the database refuse new rows now.
const refused = await call('memory_save', { kind: 'topic', title: 'Lost', summary: 'Never kept' }, true);
assert.match(refused, /^That didn't work: /);
await step('refused', { refused });
await client.close();
