// Small helpers that build the page's elements. Text always goes in through textContent or text
// nodes, never as markup.

import { icon, type IconName } from "../icons.js";

type Props = Partial<Record<string, unknown>>;

/**
 * A new element with the given properties (id, className, textContent, title, …) and children.
 * The role and ARIA properties (ariaLabel, ariaValueMin, …) become their attributes (aria-label, aria-valuemin),
 * which every engine reads, whether or not it reflects them as properties.
 */
export function el<K extends keyof HTMLElementTagNameMap>(tag: K, props: Props = {}, ...children: Array<Node | string>): HTMLElementTagNameMap[K] {
  const node: HTMLElementTagNameMap[K] = document.createElement(tag);
  const plain: Props = {};
  for (const [key, value] of Object.entries(props)) {
    if (key === "role") node.setAttribute("role", String(value));
    else if (/^aria[A-Z]/.test(key)) node.setAttribute(`aria-${key.slice(4).toLowerCase()}`, String(value));
    else plain[key] = value;
  }
  Object.assign(node, plain);
  node.append(...children);
  return node;
}

/** A button with an optional icon and an optional label (the label is a span, so narrow windows can hide it). */
export function button(props: Props, iconName: IconName | null, label: string | null, onClick?: (event: MouseEvent) => void): HTMLButtonElement {
  const b = el("button", { type: "button", ...props });
  if (iconName) b.append(icon(iconName));
  if (label !== null) b.append(el("span", { className: "label", textContent: label }));
  if (onClick) b.addEventListener("click", onClick);
  return b;
}

/** The element with this id; the page's layout guarantees it exists. */
export function byId<T extends HTMLElement = HTMLElement>(id: string): T {
  const found = document.getElementById(id);
  if (!found) throw new Error(`missing element #${id}`);
  return found as T;
}

/** Runs `then` on the next animation frame. */
export function nextFrame(then: () => void): void {
  requestAnimationFrame(() => then());
}

/** Whether `node` can take the focus now: in the page, shown, enabled, not inert. */
export function focusable(node: HTMLElement): boolean {
  if (!node.isConnected || node.closest("[inert], [hidden]")) return false;
  if ((node as HTMLButtonElement).disabled) return false;
  return node.getClientRects().length > 0 && getComputedStyle(node).visibility !== "hidden";
}

/** What Tab goes round inside `root`, in the order of the page (the page sets no tab order of its own). */
export function tabStops(root: HTMLElement): HTMLElement[] {
  const candidates = root.querySelectorAll<HTMLElement>(
    "button, input, select, textarea, a[href], [contenteditable='true'], [tabindex]:not([tabindex='-1'])",
  );
  return Array.from(candidates).filter(focusable);
}

/**
 * Where Tab (Shift+Tab: `backward`) goes round the tab stops `stops` from the focused element: from the
 * last stop to the first, from the first back to the last, and from outside every stop to the first
 * (the last). Null where Tab moves as usual, to the stop beside.
 */
export function wrappedTabStop(stops: HTMLElement[], backward: boolean, focused: Element | null): HTMLElement | null {
  if (stops.length === 0) return null;
  const at = stops.indexOf(focused as HTMLElement);
  const first = stops[0]!;
  const last = stops[stops.length - 1]!;
  if (at < 0) return backward ? last : first;
  if (backward) return at === 0 ? last : null;
  return at === stops.length - 1 ? first : null;
}
