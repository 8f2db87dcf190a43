// The toast: one short message at the bottom of the window that goes away by itself.

import { byId } from "./dom.js";

/** How long the toast stays after the last one was shown. */
const TOAST_MS = 3500;

export type ToastKind = "error" | "info" | "ok";

let timer: ReturnType<typeof setTimeout> | null = null;

export function showToast(text: string, kind: ToastKind = "error"): void {
  const toast = byId("toast");
  toast.textContent = text;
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
