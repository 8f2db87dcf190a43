// Builds the page into dist/ (index.html, app.js, app.css, favicon.svg: static files that need no
// inline script, no eval and nothing remote); with --tests, the node tests into .build/test/; with
// --e2e, the end-to-end tests (the page with the real back end) into .build/e2e/.
//   node tools/build.mjs [--tests | --e2e] [--out DIR]
import { build } from "esbuild";
import { copyFile, mkdir, readdir, rm } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const args = process.argv.slice(2);
const outIndex = args.indexOf("--out");
const common = {
  bundle: true,
  loader: { ".vx": "text", ".svg": "text" },
  logLevel: "warning",
  charset: "utf8",
  legalComments: "none",
};

const testKind = args.includes("--tests") ? "test" : args.includes("--e2e") ? "e2e" : null;
if (testKind) {
  const outdir = path.join(root, ".build", testKind);
  await rm(outdir, { recursive: true, force: true });
  const tests = (await readdir(path.join(root, testKind))).filter((f) => f.endsWith(".test.ts"));
  await build({
    ...common,
    entryPoints: tests.map((f) => path.join(root, testKind, f)),
    outdir,
    outExtension: { ".js": ".mjs" },
    platform: "node",
    format: "esm",
    target: "node20",
    sourcemap: "inline",
    external: ["playwright-core"],
  });
} else {
  const outdir = outIndex >= 0 ? path.resolve(args[outIndex + 1]) : path.join(root, "dist");
  await rm(outdir, { recursive: true, force: true });
  await mkdir(outdir, { recursive: true });
  await build({
    ...common,
    entryPoints: { app: path.join(root, "src", "main.ts") },
    outdir,
    platform: "browser",
    format: "iife",
    target: ["es2022", "chrome110", "safari16"],
    minify: true,
  });
  for (const file of ["index.html", "favicon.svg"]) await copyFile(path.join(root, "src", file), path.join(outdir, file));
}
