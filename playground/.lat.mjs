import { chromium } from 'playwright-core';
import { serve } from '/work/wt/playground/playground/serve.mjs';
const server = await serve(process.argv[2], 0);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'] });
const page = await browser.newPage({ viewport: { width: 1200, height: 760 } });
await page.goto(url); await page.waitForSelector('body[data-ready="true"]');
await page.evaluate(() => {
  const lines = [];
  for (let i = 0; lines.join('\n').length < 1 << 20 && i < 1e6; i += 1) {
    lines.push(i % 300 === 7 ? `x${i} = a ; b` : `func <int> f${i}(n) { return n * ${i} + "s" # c # }`);
    if (i % 1000 === 999) lines.push(lines.splice(-1000).join('\n'));
  }
  window.qz.setText(`${lines.join('\n')}\n`.slice(0, 1 << 20));
});
await page.evaluate(() => window.qz.view.dispatch({ selection: { anchor: window.qz.view.state.doc.line(3).to } }));
await page.focus('.cm-content');
const lat = [];
for (let key = 0; key < 9; key += 1) {
  const painted = await page.evaluate(() => window.qz.timing.updates);
  await page.keyboard.type('_');
  await page.waitForFunction((count) => window.qz.timing.painted > count, painted);
  lat.push(await page.evaluate(() => window.qz.timing.latencies.at(-1)));
}
console.log(lat.map((x) => x.toFixed(1)).join(' '), 'best', Math.min(...lat).toFixed(1));
await browser.close(); server.close();
