// The window's tooltips while a menu or a dialog of the page is open.
//
// Inside the desktop shell an element's `title` is shown by the window as a tooltip window of its own,
// above everything the page draws, and a tooltip once shown stays until the pointer moves, even when
// its element loses the title or a menu opens over it. So while a menu or a dialog covers the page, the
// page tells the window to hide its tooltip and to show none; once nothing covers it, tooltips come
// back. Menus and dialogs are found by what the page shows (a menu or the overlay not hidden), so the
// code that opens and closes them knows nothing of this.

/** What covers the page: an open menu, or the overlay with a dialog in it. */
const COVERING = ".menu:not([hidden]), .overlay:not([hidden])";

/** True while a menu or a dialog of the page is open. */
export function pageCovered(root: ParentNode = document): boolean {
  return root.querySelector(COVERING) !== null;
}

/**
 * Tells `setTooltips` whether tooltips may show, each time that changes: false as soon as a menu or a
 * dialog opens, true once the last one has closed. `app` is the element the page is written into; a
 * page written anew (another UI language) is looked at again.
 */
export function guardTooltips(setTooltips: (allowed: boolean) => Promise<void>, app: HTMLElement): void {
  let allowed = true;
  const update = () => {
    const now = !pageCovered(app);
    if (now === allowed) return;
    allowed = now;
    setTooltips(now).catch(() => undefined);
  };
  // Two observers: one observer watches a node with one set of options, and the output's lines, added
  // all the time while a program prints, are no business of this one.
  new MutationObserver(update).observe(app, { subtree: true, attributes: true, attributeFilter: ["hidden"] });
  new MutationObserver(update).observe(app, { childList: true });
  update();
}
