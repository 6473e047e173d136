// Runs the table of call sequences through the page's layer in Chromium:
// node web/tests/layer_answers.mjs --tests-site DIR. Exit code 0 when every
// sequence got the table's answers; the run's output on standard output.
import {launch} from './browser.mjs';
import {serve} from '../serve.mjs';

const at = process.argv.indexOf('--tests-site');
if (at < 0 || !process.argv[at + 1]) {
  console.error('usage: node web/tests/layer_answers.mjs --tests-site DIR');
  process.exit(2);
}
const {server, address} = await serve(process.argv[at + 1]);
const {browser, close} = await launch();
let code = 1;
try {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.error(`page error: ${error.message}`));
  await page.goto(`${address}layer_answers.html`, {waitUntil: 'load'});
  try {
    // Done once GoogleTest has said how many ran (the page's loop keeps the
    // program's runtime alive after main returns).
    await page.waitForFunction(
        () => /\[=+\] \d+ tests? from .* ran\./.test(document.getElementById('output').textContent),
        {timeout: 120000});
  } catch (error) {
    process.stdout.write(await page.evaluate(() => document.getElementById('output').textContent));
    throw error;
  }
  const text = await page.evaluate(() => document.getElementById('output').textContent);
  process.stdout.write(text);
  code = /\[ {2}PASSED {2}\]/.test(text) && !/FAILED/.test(text) ? 0 : 1;
} finally {
  await close();
  server.close();
}
process.exit(code);
