// The page's tests, each with a time limit: a wait in vain (a back end that never answers, a state
// that never comes) fails that test, by its name, and the suite goes on, instead of holding the run.
import { after as nodeAfter, test as nodeTest, type TestContext, type TestOptions } from "node:test";

/** Many times what the slowest test takes with every processor busy (about 25 s). */
export const TEST_LIMIT_MS = 300_000;

type Body = (t: TestContext) => unknown;

export function test(name: string, options: TestOptions, body: Body): Promise<void>;
export function test(name: string, body: Body): Promise<void>;
export function test(name: string, optionsOrBody: TestOptions | Body, body?: Body): Promise<void> {
  const [options, fn] = typeof optionsOrBody === "function" ? [{}, optionsOrBody] : [optionsOrBody, body!];
  return nodeTest(name, { timeout: TEST_LIMIT_MS, ...options }, fn as (t: TestContext) => Promise<void>);
}

/** A hook run once the file's tests are over, with the same limit. */
export function after(body: () => unknown): void {
  nodeAfter(body as () => Promise<void>, { timeout: TEST_LIMIT_MS });
}

export { before } from "node:test";
