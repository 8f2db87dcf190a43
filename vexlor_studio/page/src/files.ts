// The page's file operations: the shell's dialogs and text files on the desktop, plain browser means
// otherwise. A cancelled dialog gives null, which is not a failure; failures reject.

import type { Shell } from "./shell.js";

/** A program read from a file. `path` is null when the browser gave only the file's contents. */
export interface OpenedFile {
  path: string | null;
  name: string;
  content: string;
}

export interface FileOps {
  /**
   * Asks for a program file (filters "vx" and "txt" under `filterName`), starting in `folder`; without
   * one (or when it is gone) the desktop starts in the folder runs use, Documents/Vexlor.
   */
  openProgram(filterName: string, folder: string | null): Promise<OpenedFile | null>;
  /** Reads a known path (desktop only). */
  readPath(path: string): Promise<OpenedFile>;
  /**
   * Asks where to save a program; a chosen name without extension gets ".vx". The browser asks nothing.
   * A default path without a folder starts in Documents/Vexlor, as the open dialog does.
   */
  askSavePath(filterName: string, defaultPath: string): Promise<string | null>;
  /** Asks where to write an executable; the answer always ends in ".exe". */
  askExePath(filterName: string, defaultPath: string): Promise<string | null>;
  writeText(path: string, text: string): Promise<void>;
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

/** A program's text as the editor wants it: no byte-order mark, LF line ends. */
export function normalizeProgramText(text: string): string {
  return text.replace(/^\uFEFF/, "").replace(/\r\n/g, "\n");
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
      return { path, name: nameOf(path), content: normalizeProgramText(await shell.readTextFile(path)) };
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
    async askSavePath(filterName, defaultPath) {
      const path = await shell.saveDialog(defaultPath, [{ name: filterName, extensions: ["vx"] }]);
      return path === null ? null : withProgramExtension(path);
    },
    async askExePath(filterName, defaultPath) {
      const path = await shell.saveDialog(defaultPath, [{ name: filterName, extensions: ["exe"] }]);
      return path === null ? null : withExeExtension(path);
    },
    writeText: (path, text) => shell.writeTextFile(path, text),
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
          file.text().then((content) => resolve({ path: null, name: file.name, content }), reject);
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
    askSavePath: async (_filterName, defaultPath) => defaultPath,
    askExePath: () => Promise.reject(new Error("not available")),
    async writeText(path, text) {
      const url = URL.createObjectURL(new Blob([text], { type: "text/plain;charset=utf-8" }));
      const link = doc.createElement("a");
      link.href = url;
      link.download = nameOf(path);
      link.hidden = true;
      doc.body.append(link);
      link.click();
      link.remove();
      win.setTimeout(() => URL.revokeObjectURL(url), DOWNLOAD_LINK_MS);
    },
  };
}
