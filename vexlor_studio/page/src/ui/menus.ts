// The tool bar's menus. Opening one closes every other; a click anywhere else closes them all; a click
// on an item closes them all and runs the item; clicks inside the settings menu leave it open.
// By keyboard: Enter, Space or Down on a menu's button opens the menu with its first item focused (Up:
// its last); Up and Down go round the items, Home and End go to the first and the last; Escape closes
// the menu and gives the focus back to its button; Tab closes it and goes on from its button. The
// settings menu is a panel of several controls, not a list of choices: Tab and Shift+Tab go round its
// controls, and it stays open (a choice in it keeps it open too).

import { byId, el } from "./dom.js";

const SETTINGS_MENU = "menu-settings";

function menus(): HTMLElement[] {
  return Array.from(document.querySelectorAll<HTMLElement>(".menu"));
}

export function menusOpen(): boolean {
  return menus().some((menu) => !menu.hidden);
}

/** The button that opens `menu`. */
function toggleOf(menu: HTMLElement): HTMLElement | null {
  return document.querySelector<HTMLElement>(`[aria-controls="${menu.id}"]`);
}

/**
 * Closes every menu. With `refocus`, the focus goes back to the button of the menu that was open,
 * when it was in that menu or nowhere (a choice that put it elsewhere, in the editor, keeps it there).
 */
export function closeMenus(refocus = false): void {
  const open = menus().find((menu) => !menu.hidden);
  const active = document.activeElement;
  const focusWasInMenu = !!open && (open.contains(active) || active === toggleOf(open) || active === document.body || active === null);
  for (const menu of menus()) menu.hidden = true;
  for (const toggle of document.querySelectorAll<HTMLElement>("[aria-expanded]")) {
    toggle.setAttribute("aria-expanded", "false");
    showTooltip(toggle);
  }
  if (refocus && open && focusWasInMenu) toggleOf(open)?.focus();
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

/** The items of a menu the keys go through: its enabled buttons, in order. */
function items(menu: HTMLElement): HTMLElement[] {
  return Array.from(menu.querySelectorAll<HTMLElement>("button:not(:disabled)"));
}

/**
 * Focuses item `index` of the menu (negative counts from the end); a menu without items takes the focus
 * itself. Moved there by a key, the item shows its ring: WebKit showed none on an item that the page
 * focused in answer to a key.
 */
function focusItem(menu: HTMLElement, index: number, byKey = false): void {
  const list = items(menu);
  const options: FocusOptions | undefined = byKey ? { focusVisible: true } : undefined;
  if (list.length === 0) {
    menu.focus(options);
    return;
  }
  list[((index % list.length) + list.length) % list.length]!.focus(options);
}

/**
 * Makes `toggle` open and close the menu `menuId`. `fill`, when given, rebuilds the menu's items each
 * time it opens.
 */
export function bindMenu(toggle: HTMLElement, menuId: string, fill?: (menu: HTMLElement) => void): void {
  toggle.setAttribute("aria-haspopup", "menu");
  toggle.setAttribute("aria-expanded", "false");
  toggle.setAttribute("aria-controls", menuId);
  const open = (first: number, byKey: boolean) => {
    const menu = byId(menuId);
    closeMenus();
    fill?.(menu);
    showMenu(toggle, menu);
    focusItem(menu, first, byKey);
  };
  toggle.addEventListener("click", (event) => {
    event.stopPropagation();
    // Enter or Space on the button is a click without a pointer (detail 0).
    if (byId(menuId).hidden) open(0, event.detail === 0);
    else closeMenus();
  });
  toggle.addEventListener("keydown", (event) => {
    if (event.key !== "ArrowDown" && event.key !== "ArrowUp") return;
    event.preventDefault();
    const menu = byId(menuId);
    if (menu.hidden) open(event.key === "ArrowDown" ? 0 : -1, true);
    else focusItem(menu, event.key === "ArrowDown" ? 0 : -1, true);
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

/** A menu: hidden, named by `label`, taking the focus itself only when it has no items. */
export function menuBox(id: string, label: string, ...children: Node[]): HTMLElement {
  return el("div", { id, className: "menu", hidden: true, role: "menu", ariaLabel: label, tabIndex: -1 }, ...children);
}

/** A menu item: an optional icon, a main text, an optional second line; choosing it runs `action`. */
export function menuItem(props: Record<string, unknown>, parts: Array<Node | string>, action: () => void): HTMLButtonElement {
  const item = el("button", { type: "button", className: "menu-item", role: "menuitem", tabIndex: -1, ...props }, ...parts);
  item.addEventListener("click", (event) => {
    event.stopPropagation();
    // The focus goes back to the menu's button; what the item does may take it on (to the editor).
    closeMenus(true);
    action();
  });
  return item;
}

/** The text lines of a menu item: the main text and, when there is one, a second line (text, or an element of outside text). */
export function itemText(main: string | Node, second?: string | Node): HTMLElement {
  const box = el("span", { className: "menu-item-text" }, el("span", { className: "menu-item-main" }, main));
  if (second) box.append(el("span", { className: "menu-item-sub" }, second));
  return box;
}

/** The keys inside an open menu (Escape is the page's: see closeMenus). */
function menuKey(event: KeyboardEvent): void {
  const target = event.target;
  if (!(target instanceof HTMLElement)) return;
  const menu = target.closest<HTMLElement>(".menu");
  if (!menu || menu.hidden) return;
  const list = items(menu);
  const at = list.indexOf(target);
  switch (event.key) {
    case "ArrowDown":
      focusItem(menu, at + 1, true);
      break;
    case "ArrowUp":
      focusItem(menu, at < 0 ? -1 : at - 1, true);
      break;
    case "Home":
      focusItem(menu, 0, true);
      break;
    case "End":
      focusItem(menu, -1, true);
      break;
    case "Tab":
      if (menu.id === SETTINGS_MENU) {
        focusItem(menu, at < 0 ? 0 : at + (event.shiftKey ? -1 : 1), true);
        break;
      }
      // Closed, with the focus on its button: Tab goes on from there as if the menu had not been open.
      closeMenus(true);
      return;
    default:
      return;
  }
  event.preventDefault();
}

/**
 * Installs the page-wide rules of the menus (once per page): a click outside the menus closes them,
 * and the keys inside a menu. A click in the settings menu is one even when what was clicked is gone
 * by now: choosing a language rebuilds the page, menu and all, while the click is still on its way up.
 */
export function installMenuClosing(): void {
  document.addEventListener("click", (event) => {
    const target = event.target;
    if (target instanceof Element && target.closest(`#${SETTINGS_MENU}`)) return;
    closeMenus();
  });
  document.addEventListener("keydown", menuKey);
}
