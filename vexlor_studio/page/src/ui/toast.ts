// The toast: one short message at the bottom of the window that goes away by itself.

import { byId } from "./dom.js";

/** How long the toast stays after the last one was shown. */
const TOAST_MS = 3500;

export type ToastKind = "error" | "info" | "ok";

let timer: ReturnType<typeof setTimeout> | null = null;

/** Shows `text` (a sentence with outside texts isolated in it: see isolate.ts). */
export function showToast(text: string | Node[], kind: ToastKind = "error"): void {
  const toast = byId("toast");
  if (typeof text === "string") toast.textContent = text;
  else toast.replaceChildren(...text);
  toast.className = `toast is-${kind}`;
  toast.hidden = false;
  if (timer !== null) clearTimeout(timer);
  timer = setTimeout(hideToast, TOAST_MS);
}

export function hideToast(): void {
  if (timer !== null) clearTimeout(timer);
  timer = null;
  const toast = document.getElementById("toast");
  if (toast) toast.hidden = true;
}
