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
