// The tool under test, natively or under Wine: its page server and its convert command.
import { spawn, spawnSync } from 'node:child_process';
import { createInterface } from 'node:readline';

const tool = process.env.ORUCNV_TOOL;
const runner = process.env.ORUCNV_TOOL_RUNNER || '';
if (!tool) {
  throw new Error('ORUCNV_TOOL names the orucnv binary to test');
}

function command(args) {
  return runner ? [runner, [tool, ...args]] : [tool, args];
}

// The tool with the given words, in `cwd`; its exit status, standard error and output.
export function runTool(args, { cwd = process.cwd(), env = process.env, timeout = 120000 } = {}) {
  const [program, words] = command(args);
  const run = spawnSync(program, words, { cwd, encoding: 'utf8', env, timeout });
  return { status: run.status, stderr: run.stderr, stdout: run.stdout };
}

export function convert(cwd, args) {
  return runTool(['convert', ...args], { cwd });
}

// Starts `orucnv serve`; resolves once it printed its address.
export async function startServer(extra = {}, args = []) {
  const [program, words] = command(['serve', ...args]);
  const child = spawn(program, words, {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...extra },
  });
  let stderr = '';
  child.stderr.on('data', (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const lines = createInterface({ input: child.stdout });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address within 60 s; stderr: ${stderr}`)), 60000);
    lines.once('line', (line) => {
      clearTimeout(timer);
      resolve(line.trim());
    });
    child.once('exit', () => reject(new Error(`the server ended at once; stderr: ${stderr}`)));
  });
  const match = /^http:\/\/127\.0\.0\.1:(\d+)\/$/.exec(url);
  if (!match) {
    throw new Error(`unexpected address line: ${url}`);
  }
  return {
    url,
    port: Number(match[1]),
    stderr: () => stderr,
    // SIGTERM, as a service manager or `kill` sends; resolves with how it ended.
    async stop() {
      child.kill('SIGTERM');
      return exited;
    },
  };
}
