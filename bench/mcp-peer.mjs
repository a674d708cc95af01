// The MCP side of bench_mcp, with the official SDK from tests/node_modules.
//   serve TOOLS.json        a minimal SDK server on stdio listing those tools
//   drive N COMMAND ARGS... an SDK client that starts COMMAND, then makes N
//                           pings and N tools/list round trips; prints the
//                           milliseconds of each run: "PINGS LISTS"
import { createRequire } from 'node:module';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const here = path.dirname(fileURLToPath(import.meta.url));
const require = createRequire(path.join(here, '../tests/package.json'));
const sdk = (name) => require.resolve(`@modelcontextprotocol/sdk/${name}`);
const [mode, ...rest] = process.argv.slice(2);

if (mode === 'serve') {
  const { Server } = await import(sdk('server/index.js'));
  const { StdioServerTransport } = await import(sdk('server/stdio.js'));
  const { ListToolsRequestSchema } = await import(sdk('types.js'));
  const tools = JSON.parse(readFileSync(rest[0], 'utf8'));
  const server = new Server({ name: 'peer', version: '1.0' }, { capabilities: { tools: {} } });
  server.setRequestHandler(ListToolsRequestSchema, async () => ({ tools }));
  await server.connect(new StdioServerTransport());
} else if (mode === 'drive') {
  const { Client } = await import(sdk('client/index.js'));
  const { StdioClientTransport } = await import(sdk('client/stdio.js'));
  const [count, command, ...args] = rest;
  const n = Number(count);
  const client = new Client({ name: 'bench', version: '1.0' });
  await client.connect(new StdioClientTransport({ command, args, env: process.env, stderr: 'ignore' }));
  let start = performance.now();
  for (let i = 0; i < n; ++i) await client.ping();
  const pings = performance.now() - start;
  start = performance.now();
  for (let i = 0; i < n; ++i) await client.listTools();
  const lists = performance.now() - start;
  await client.close();
  console.log(`${pings} ${lists}`);
}
