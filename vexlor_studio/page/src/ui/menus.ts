// The tool bar's menus. Opening one closes every other; a click anywhere else closes them all; a click
// on an item closes them all and runs the item; clicks inside the settings menu leave it open.

import { byId, el } from "./dom.js";

const SETTINGS_MENU = "menu-settings";

function menus(): HTMLElement[] {
  return Array.from(document.querySelectorAll<HTMLElement>(".menu"));
}

export function menusOpen(): boolean {
  return menus().some((menu) => !menu.hidden);
}

export function closeMenus(): void {
  for (const menu of menus()) menu.hidden = true;
  for (const toggle of document.querySelectorAll<HTMLElement>("[aria-expanded]")) {
    toggle.setAttribute("aria-expanded", "false");
    showTooltip(toggle);
  }
}

// A button's tooltip would cover the menu it opened: it is put away while the menu is open.
function hideTooltip(toggle: HTMLElement): void {
  if (!toggle.title) return;
  toggle.dataset.tooltip = toggle.title;
  toggle.removeAttribute("title");
}

function showTooltip(toggle: HTMLElement): void {
  if (toggle.dataset.tooltip === undefined) return;
  toggle.title = toggle.dataset.tooltip;
  delete toggle.dataset.tooltip;
}

/**
 * Makes `toggle` open and close the menu `menuId`. `fill`, when given, rebuilds the menu's items each
 * time it opens.
 */
export function bindMenu(toggle: HTMLElement, menuId: string, fill?: (menu: HTMLElement) => void): void {
  toggle.setAttribute("aria-haspopup", "true");
  toggle.setAttribute("aria-expanded", "false");
  toggle.addEventListener("click", (event) => {
    event.stopPropagation();
    const menu = byId(menuId);
    const open = menu.hidden;
    closeMenus();
    if (!open) return;
    fill?.(menu);
    showMenu(toggle, menu);
  });
}

function showMenu(toggle: HTMLElement, menu: HTMLElement): void {
  menu.hidden = false;
  toggle.setAttribute("aria-expanded", "true");
  hideTooltip(toggle);
}

/** Opens the settings menu under `toggle` (after the page was rebuilt by a choice made in it). */
export function openSettingsMenu(toggle: HTMLElement): void {
  const menu = document.getElementById(SETTINGS_MENU);
  if (!menu) return;
  closeMenus();
  showMenu(toggle, menu);
}

/** A menu item: an optional icon, a main text, an optional second line; choosing it runs `action`. */
export function menuItem(props: Record<string, unknown>, parts: Array<Node | string>, action: () => void): HTMLButtonElement {
  const item = el("button", { type: "button", className: "menu-item", ...props }, ...parts);
  item.addEventListener("click", (event) => {
    event.stopPropagation();
    closeMenus();
    action();
  });
  return item;
}

/** The text lines of a menu item: the main text and, when there is one, a second line. */
export function itemText(main: string, second?: string): HTMLElement {
  const box = el("span", { className: "menu-item-text" }, el("span", { className: "menu-item-main", textContent: main }));
  if (second) box.append(el("span", { className: "menu-item-sub", textContent: second }));
  return box;
}

/**
 * Installs the page-wide rule that a click outside the menus closes them (once per page). A click in
 * the settings menu is one even when what was clicked is gone by now: choosing a language rebuilds
 * the page, menu and all, while the click is still on its way up.
 */
export function installMenuClosing(): void {
  document.addEventListener("click", (event) => {
    const target = event.target;
    if (target instanceof Element && target.closest(`#${SETTINGS_MENU}`)) return;
    closeMenus();
  });
}
