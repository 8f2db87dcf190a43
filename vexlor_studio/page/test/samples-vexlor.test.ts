// Every sample the page offers, exported as a file and run through the real vexlor command: it must
// check without any diagnostic and run to status 0 on empty input. The web sample fetches from a
// loopback server instead of the internet.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import http from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "./support/limited.js";
import { SAMPLES } from "../src/samples.js";

const vexlor = path.resolve(process.env.VEXLOR ?? path.join(process.cwd(), "../../build/normal/vexlor_cli/vexlor"));
const missing = existsSync(vexlor) ? false : `no vexlor command at ${vexlor} (build it, or set VEXLOR)`;
const WEB_ADDRESS = "https://example.com";
const PAGE = "<html><head><title>Sample Page</title></head><body><h1>One</h1><p><a href='/a'>a</a></p></body></html>";

let server: http.Server;
let localAddress = "";

before(async () => {
  server = http.createServer((_req, res) => {
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    res.end(PAGE);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  localAddress = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
});

after(() => server.close());

/** Runs the vexlor command on empty standard input, asynchronously so that the loopback server can answer. */
function vexlorRun(args: string[], cwd: string): Promise<{ status: number | null; stdout: string; stderr: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(vexlor, args, { cwd, stdio: ["ignore", "pipe", "pipe"], timeout: 20_000 });
    let stdout = "";
    let stderr = "";
    child.stdout.setEncoding("utf8").on("data", (d: string) => (stdout += d));
    child.stderr.setEncoding("utf8").on("data", (d: string) => (stderr += d));
    child.on("error", reject);
    child.on("close", (status) => resolve({ status, stdout, stderr }));
  });
}

for (const sample of SAMPLES) {
  test(`sample ${sample.file} checks clean and runs to status 0 on empty input`, { skip: missing }, async () => {
    const dir = mkdtempSync(path.join(tmpdir(), "vexlor-sample-"));
    try {
      let source = sample.source;
      const fetches = source.includes(WEB_ADDRESS);
      if (fetches) source = source.replaceAll(WEB_ADDRESS, localAddress);
      const file = path.join(dir, sample.file);
      writeFileSync(file, source);
      for (const lang of ["ja", "en"]) {
        const check = await vexlorRun(["check", file, "--json", "--lang", lang], dir);
        assert.equal(check.status, 0, check.stderr);
        assert.deepEqual(JSON.parse(check.stdout), [], `${sample.file} (${lang}) has diagnostics`);
      }
      const run = await vexlorRun(["run", file], dir);
      assert.equal(run.stderr, "", `${sample.file} wrote to standard error`);
      assert.equal(run.status, 0);
      if (fetches) {
        assert.match(run.stdout, /Sample Page/);
        assert.ok(readFileSync(path.join(dir, "メモ.txt"), "utf8").includes("One"));
      }
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}
