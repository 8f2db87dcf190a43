// The sample programs of the Samples menu. Each is a short, valid program whose first line is a
// comment holding its title.

import type { UiLang } from "./backend.js";
import s0 from "./samples/01_aisatsu.vx";
import s1 from "./samples/02_keisan.vx";
import s2 from "./samples/03_kujibiki.vx";
import s3 from "./samples/04_kazuate.vx";
import s4 from "./samples/05_kuku.vx";
import s5 from "./samples/06_kaimono.vx";
import s6 from "./samples/07_web_daimei.vx";
import s7 from "./samples/08_csv_goukei.vx";
import s8 from "./samples/09_nikki.vx";
import s9 from "./samples/10_timer.vx";
import s10 from "./samples/11_folder.vx";
import s11 from "./samples/12_yarukoto.vx";
import s12 from "./samples/13_hello_en.vx";
import s13 from "./samples/14_guess_en.vx";
import s14 from "./samples/15_shopping_en.vx";
import s15 from "./samples/hello.vx";

/** A comment line: "#", "＃", "//" or "※", then the comment. */
const COMMENT = /^\s*(?:#|＃|\/\/|※)\s*(.*)$/;

/** The form a sample is written in: Japanese, English, or both (one line each). */
export type SampleLang = "ja" | "en" | "both";

export interface Sample {
  file: string;
  lang: SampleLang;
  title: string;
  /** The first line that is neither blank nor a comment, trimmed: what the menu shows under the title. */
  firstLine: string;
  source: string;
}

function sample(file: string, text: string, lang: SampleLang): Sample {
  const source = text.replace(/\r\n/g, "\n");
  const lines = source.split("\n");
  const first = lines.find((l) => l.trim() !== "");
  const comment = first === undefined ? null : COMMENT.exec(first);
  const title = comment ? comment[1]!.trim() : file.replace(/\.vx$/, "");
  const firstLine = lines.find((l) => l.trim() !== "" && !COMMENT.test(l))?.trim() ?? "";
  return { file, lang, title, firstLine, source };
}

/** Every sample, sorted by file name. */
export const SAMPLES: readonly Sample[] = (
  [
    ["01_aisatsu.vx", s0, "ja"],
    ["02_keisan.vx", s1, "ja"],
    ["03_kujibiki.vx", s2, "ja"],
    ["04_kazuate.vx", s3, "ja"],
    ["05_kuku.vx", s4, "ja"],
    ["06_kaimono.vx", s5, "ja"],
    ["07_web_daimei.vx", s6, "ja"],
    ["08_csv_goukei.vx", s7, "ja"],
    ["09_nikki.vx", s8, "ja"],
    ["10_timer.vx", s9, "ja"],
    ["11_folder.vx", s10, "ja"],
    ["12_yarukoto.vx", s11, "ja"],
    ["13_hello_en.vx", s12, "en"],
    ["14_guess_en.vx", s13, "en"],
    ["15_shopping_en.vx", s14, "en"],
    ["hello.vx", s15, "both"],
  ] as Array<[string, string, SampleLang]>
)
  .map(([file, text, lang]) => sample(file, text, lang))
  .sort((a, b) => a.file.localeCompare(b.file));

/**
 * The samples as the Samples menu lists them for a UI language: those written in that language
 * first, then those in both forms, then the others, each group by file name. A beginner finds
 * programs in the language the window speaks at the top, not below the fold.
 */
export function samplesFor(lang: UiLang): Sample[] {
  const rank = (s: Sample) => (s.lang === lang ? 0 : s.lang === "both" ? 1 : 2);
  return [...SAMPLES].sort((a, b) => rank(a) - rank(b) || a.file.localeCompare(b.file));
}
