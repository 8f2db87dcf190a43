// The page's file operations: the shell's dialogs and text files on the desktop, plain browser means
// otherwise. A cancelled dialog gives null, which is not a failure; failures reject.

import { lineEndsOfText, withLineEnds, type Eol } from "./editor/lineEnds.js";
import type { Shell } from "./shell.js";

/**
 * How a file writes its lines: its usual line end (LF, or CR LF when most of its lines end so), the
 * lines (from 1) that end with the other one, and whether it starts with a byte-order mark. A saved
 * file keeps every line's end and the mark; a new file has LF and no mark. The editor's text always
 * has LF alone (the editor keeps each line's end as it is edited: editor/lineEnds.ts).
 */
export interface TextFormat {
  eol: Eol;
  bom: boolean;
  /** The lines that end with the other end (none when left out). */
  others?: readonly number[];
}

export const NEW_FILE_FORMAT: TextFormat = { eol: "\n", bom: false };

/** A program read from a file. `path` is null when the browser gave only the file's contents. */
export interface OpenedFile {
  path: string | null;
  name: string;
  /** The text as the editor shows it (see readProgramText). */
  content: string;
  format: TextFormat;
  /** What the file held when it was read (shell.ts), to compare with what it holds later; null in a browser. */
  stamp: string | null;
  /**
   * The line (from 1) of the file's first byte that is not UTF-8, null when it is UTF-8 throughout.
   * Such bytes are U+FFFD in `content`: saving it over the file would replace them.
   */
  invalidLine: number | null;
}

export interface FileOps {
  /**
   * Asks for a program file (filters "vx" and "txt" under `filterName`), starting in `folder`; without
   * one (or when it is gone) the desktop starts in the folder runs use, Documents/Vexlor.
   */
  openProgram(filterName: string, folder: string | null): Promise<OpenedFile | null>;
  /** Reads a known path (desktop only). */
  readPath(path: string): Promise<OpenedFile>;
  /** What the file at `path` holds now, as a stamp; null when there is no file there (desktop only). */
  stat(path: string): Promise<string | null>;
  /**
   * Asks where to save a program, in a dialog titled `title`; a chosen name without extension gets
   * ".vx". The browser asks nothing. A default path without a folder starts in Documents/Vexlor, as
   * the open dialog does.
   */
  askSavePath(filterName: string, defaultPath: string, title: string): Promise<string | null>;
  /** Asks where to write an executable, in a dialog titled `title`; the answer always ends in ".exe". */
  askExePath(filterName: string, defaultPath: string, title: string): Promise<string | null>;
  /**
   * Writes the editor's `text` in `format`. With `expect` (a stamp, or null for no file) only while the
   * file still holds that (desktop only): what another program wrote since is never replaced unasked.
   */
  writeText(path: string, text: string, format: TextFormat, expect?: string | null): Promise<WriteOutcome>;
}

/** Whether a write happened, and the stamp of what the file holds now (null: no file; always null in a browser). */
export interface WriteOutcome {
  written: boolean;
  stamp: string | null;
}

/** A file that could not be read or written: the path, with the system's reason as the cause. */
export class FileFailure extends Error {
  constructor(
    readonly path: string,
    cause: unknown,
  ) {
    super(cause instanceof Error ? cause.message : String(cause), { cause });
  }
}

/** Everything before the last "\" or "/" (empty when there is none). */
export function folderOf(path: string): string {
  const cut = Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/"));
  return cut < 0 ? "" : path.slice(0, cut);
}

/** The last component after "\" or "/". */
export function nameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/")) + 1);
}

/**
 * A file's text as the editor shows it, and how the file writes it: the byte-order mark goes, every
 * CR LF becomes LF. A carriage return alone stays a character of its line, as the language reads it
 * (its lines end at line feeds only); the editor shows it as a mark.
 */
export function readProgramText(text: string): { content: string; format: TextFormat } {
  const bom = text.startsWith("\uFEFF");
  const { content, ends } = lineEndsOfText(bom ? text.slice(1) : text);
  return { content, format: ends.others.length > 0 ? { eol: ends.usual, bom, others: ends.others } : { eol: ends.usual, bom } };
}

/** The editor's text as the file writes it: every line with its end, its mark first. */
export function writtenText(text: string, format: TextFormat): string {
  const body = withLineEnds(text, { usual: format.eol, others: format.others ?? [] });
  return format.bom ? `\uFEFF${body}` : body;
}

/**
 * Where `bytes` stop being UTF-8: the offset of the first byte of their first malformed sequence (an
 * overlong form, a surrogate, a code point above U+10FFFF, a stray or missing continuation byte), or
 * -1 when they are UTF-8 throughout.
 */
export function utf8InvalidAt(bytes: Uint8Array): number {
  let i = 0;
  while (i < bytes.length) {
    const b = bytes[i]!;
    if (b < 0x80) {
      i++;
      continue;
    }
    let need: number;
    let lo = 0x80;
    let hi = 0xbf;
    if (b >= 0xc2 && b <= 0xdf) need = 1;
    else if (b >= 0xe0 && b <= 0xef) {
      need = 2;
      if (b === 0xe0) lo = 0xa0;
      if (b === 0xed) hi = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
      need = 3;
      if (b === 0xf0) lo = 0x90;
      if (b === 0xf4) hi = 0x8f;
    } else return i;
    for (let n = 1; n <= need; n++) {
      const c = bytes[i + n];
      if (c === undefined || c < (n === 1 ? lo : 0x80) || c > (n === 1 ? hi : 0xbf)) return i;
    }
    i += need + 1;
  }
  return -1;
}

/** The line (from 1) of the first byte of `bytes` that is not UTF-8, or null. */
export function invalidUtf8Line(bytes: Uint8Array): number | null {
  const at = utf8InvalidAt(bytes);
  if (at < 0) return null;
  let line = 1;
  for (let i = 0; i < at; i++) if (bytes[i] === 0x0a) line++;
  return line;
}

/** The name offered for a UTF-8 copy of a file that is not UTF-8: "game.vx" → "game-utf8.vx". */
export function utf8CopyName(name: string): string {
  const dot = name.lastIndexOf(".");
  return dot > 0 ? `${name.slice(0, dot)}-utf8${name.slice(dot)}` : `${name}-utf8`;
}

export function withProgramExtension(path: string): string {
  return nameOf(path).includes(".") ? path : `${path}.vx`;
}

export function withExeExtension(path: string): string {
  if (/\.exe$/i.test(path)) return path;
  return `${path.replace(/\.vx$/i, "")}.exe`;
}

/**
 * `name` in the folder of `path` (joined with the separator the path itself uses, so that it suits
 * Windows and Linux paths); `name` alone when there is no path or it has no folder.
 */
export function besidePath(path: string | null, name: string): string {
  const cut = path === null ? -1 : Math.max(path.lastIndexOf("\\"), path.lastIndexOf("/"));
  return cut < 0 ? name : `${path!.slice(0, cut + 1)}${name}`;
}

/** The exe's default path: the program's name without ".vx", in the program's folder when it has one. */
export function defaultExePath(path: string | null, name: string | null, fallbackName: string): string {
  const base = (name ?? fallbackName).replace(/\.vx$/i, "") || fallbackName;
  return besidePath(path, `${base}.exe`);
}

/** File operations through the desktop shell. */
export function shellFileOps(shell: Shell): FileOps {
  const readPath = async (path: string): Promise<OpenedFile> => {
    try {
      const file = await shell.readTextFile(path);
      return { path, name: nameOf(path), ...readProgramText(file.text), stamp: file.stamp, invalidLine: file.invalidLine };
    } catch (failure) {
      throw new FileFailure(path, failure);
    }
  };
  return {
    async openProgram(filterName, folder) {
      const path = await shell.openDialog(filterName, [{ name: filterName, extensions: ["vx", "txt"] }], folder);
      return path === null ? null : readPath(path);
    },
    readPath,
    async stat(path) {
      try {
        return await shell.statFile(path);
      } catch (failure) {
        throw new FileFailure(path, failure);
      }
    },
    async askSavePath(filterName, defaultPath, title) {
      const path = await shell.saveDialog(defaultPath, [{ name: filterName, extensions: ["vx"] }], title);
      return path === null ? null : withProgramExtension(path);
    },
    async askExePath(filterName, defaultPath, title) {
      const path = await shell.saveDialog(defaultPath, [{ name: filterName, extensions: ["exe"] }], title);
      return path === null ? null : withExeExtension(path);
    },
    writeText: (path, text, format, expect) => shell.writeTextFile(path, writtenText(text, format), expect),
  };
}

/** How long a download's object link is kept before it is released. */
const DOWNLOAD_LINK_MS = 1000;

/** File operations of a plain browser: a hidden file input and downloads. */
export function browserFileOps(doc: Document = document): FileOps {
  const win = doc.defaultView!;
  return {
    openProgram() {
      return new Promise((resolve, reject) => {
        const input = doc.createElement("input");
        input.type = "file";
        input.accept = ".vx,.txt";
        input.hidden = true;
        const done = () => input.remove();
        input.addEventListener("change", () => {
          const file = input.files?.[0];
          done();
          if (!file) return resolve(null);
          file.arrayBuffer().then((buffer) => {
            const bytes = new Uint8Array(buffer);
            const text = new TextDecoder("utf-8", { ignoreBOM: true }).decode(bytes);
            resolve({ path: null, name: file.name, ...readProgramText(text), stamp: null, invalidLine: invalidUtf8Line(bytes) });
          }, reject);
        });
        input.addEventListener("cancel", () => {
          done();
          resolve(null);
        });
        doc.body.append(input);
        input.click();
      });
    },
    readPath: () => Promise.reject(new Error("not available")),
    stat: () => Promise.reject(new Error("not available")),
    askSavePath: async (_filterName, defaultPath) => defaultPath,
    askExePath: () => Promise.reject(new Error("not available")),
    async writeText(path, text, format) {
      const url = URL.createObjectURL(new Blob([writtenText(text, format)], { type: "text/plain;charset=utf-8" }));
      const link = doc.createElement("a");
      link.href = url;
      link.download = nameOf(path);
      link.hidden = true;
      doc.body.append(link);
      link.click();
      link.remove();
      win.setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_LINK_MS);
      return { written: true, stamp: null };
    },
  };
}
