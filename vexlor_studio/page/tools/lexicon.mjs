// Writes src/editor/lexicon.ts, the page's copy of the lexer's word tables, from the lexer itself
// (vexlor_lex_dump --words, from the C++ build). Run it after the word tables change; the page's
// tests fail until the copy matches.
//   VEXLOR_LEX_DUMP=<path of vexlor_lex_dump> node tools/lexicon.mjs
import { execFileSync } from "node:child_process";
import { writeFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const tool = path.resolve(process.env.VEXLOR_LEX_DUMP ?? path.join(root, "../../build/normal/vexlor_core/tests/vexlor_lex_dump"));
const tables = JSON.parse(execFileSync(tool, ["--words"], { encoding: "utf8" }));

const lines = [
  "// The word tables of the language's lexer, as the editor's colouring reads them. Written by",
  "// tools/lexicon.mjs from the lexer's own tables (do not edit); a test holds this copy to them.",
  "",
  "export const LEXICON = {",
  ...Object.entries(tables).map(([key, value]) => `  ${key}: ${JSON.stringify(value)},`),
  "} as const;",
  "",
];
writeFileSync(path.join(root, "src/editor/lexicon.ts"), lines.join("\n"));
