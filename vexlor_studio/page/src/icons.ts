// Icons: line drawings on a 24 by 24 grid, drawn 20 px in the current text colour with a 2 px stroke
// and round caps and joins; play and stop are filled. Built as SVG elements, never from markup text.

type Shape =
  | { path: string }
  | { circle: [cx: number, cy: number, r: number] }
  | { rect: [x: number, y: number, w: number, h: number, r: number] };

const DRAWINGS = {
  play: [{ path: "M7 4.5v15a1 1 0 0 0 1.5.86l12-7.5a1 1 0 0 0 0-1.72l-12-7.5A1 1 0 0 0 7 4.5z" }],
  stop: [{ rect: [5, 5, 14, 14, 3] }],
  file: [{ path: "M14 3H6a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2V9z" }, { path: "M14 3v6h6" }, { path: "M12 12v6M9 15h6" }],
  folder: [{ path: "M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" }],
  save: [{ path: "M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z" }, { path: "M7 3v5h8V3" }, { rect: [7, 13, 10, 8, 1] }],
  book: [{ path: "M4 5a2 2 0 0 1 2-2h13v16H6a2 2 0 0 0-2 2z" }, { path: "M4 21a2 2 0 0 1 2-2h13v2H6" }, { path: "M9 7h6" }],
  translate: [{ path: "M3 5h8M7 3v2M5 9c1.5 2.5 3.5 4 6 5M10 5c-.7 3.5-2.7 6.5-6 8.5" }, { path: "M13 21l4-10 4 10M14.5 17.5h5" }],
  sun: [{ circle: [12, 12, 4] }, { path: "M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4" }],
  moon: [{ path: "M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z" }],
  textSmaller: [{ path: "M3 19l5-14 5 14M4.8 14h6.4" }, { path: "M16 12h6" }],
  textBigger: [{ path: "M3 19l5-14 5 14M4.8 14h6.4" }, { path: "M16 12h6M19 9v6" }],
  chevron: [{ path: "M6 9l6 6 6-6" }],
  trash: [{ path: "M4 7h16M10 11v6M14 11v6M6 7l1 13a1 1 0 0 0 1 1h8a1 1 0 0 0 1-1l1-13M9 7V4h6v3" }],
  help: [{ circle: [12, 12, 9] }, { path: "M9.5 9.5a2.5 2.5 0 1 1 3.5 2.3c-.6.3-1 .9-1 1.6v.6M12 17.5v.01" }],
  send: [{ path: "M21 3L10 14M21 3l-7 18-4-7-7-4z" }],
  wand: [{ path: "M4 20L16 8M14 4v2M18 8h2M18 4l-1.5 1.5M19.5 12L18 10.5M11 3l1 1" }],
  gear: [
    { circle: [12, 12, 3] },
    { path: "M12 2v3M12 19v3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M2 12h3M19 12h3M4.9 19.1L7 17M17 7l2.1-2.1" },
    { circle: [12, 12, 7] },
  ],
  box: [{ path: "M21 8l-9-5-9 5v8l9 5 9-5z" }, { path: "M3 8l9 5 9-5M12 13v8" }],
  check: [{ path: "M5 12.5l4.5 4.5L19 7" }],
  alert: [{ circle: [12, 12, 9] }, { path: "M12 7.5v5.5M12 16.5v.01" }],
} satisfies Record<string, Shape[]>;

export type IconName = keyof typeof DRAWINGS;

const FILLED: ReadonlySet<IconName> = new Set<IconName>(["play", "stop"]);
const SVG = "http://www.w3.org/2000/svg";

/** A new SVG element of the icon, 20 px, hidden from assistive technology (its button has the text). */
export function icon(name: IconName, doc: Document = document): SVGSVGElement {
  const svg = doc.createElementNS(SVG, "svg");
  const filled = FILLED.has(name);
  const attrs: Record<string, string> = {
    viewBox: "0 0 24 24",
    width: "20",
    height: "20",
    fill: filled ? "currentColor" : "none",
    stroke: "currentColor",
    "stroke-width": "2",
    "stroke-linecap": "round",
    "stroke-linejoin": "round",
    "aria-hidden": "true",
    class: `icon icon-${name}`,
  };
  for (const [k, v] of Object.entries(attrs)) svg.setAttribute(k, v);
  for (const shape of DRAWINGS[name] as Shape[]) {
    let el: SVGElement;
    if ("path" in shape) {
      el = doc.createElementNS(SVG, "path");
      el.setAttribute("d", shape.path);
    } else if ("circle" in shape) {
      el = doc.createElementNS(SVG, "circle");
      const [cx, cy, r] = shape.circle;
      el.setAttribute("cx", String(cx));
      el.setAttribute("cy", String(cy));
      el.setAttribute("r", String(r));
    } else {
      el = doc.createElementNS(SVG, "rect");
      const [x, y, w, h, r] = shape.rect;
      for (const [k, v] of Object.entries({ x, y, width: w, height: h, rx: r })) el.setAttribute(k, String(v));
    }
    svg.append(el);
  }
  return svg;
}

export const ICON_NAMES = Object.keys(DRAWINGS) as IconName[];
