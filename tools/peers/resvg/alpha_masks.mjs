// Renders SVG files with resvg, the independent renderer, for the SVG tests and benchmarks.
// Usage: node alpha_masks.mjs LIST [WIDTH] [REPEAT]
// LIST holds one file path a line. For each file, in order, writes to standard output its pixel
// width and height (two little-endian uint32) and then one alpha byte per pixel, rows top to
// bottom; 0 x 0 when resvg cannot read the file. Each file is scaled to WIDTH (default 256)
// pixels wide, its height following its aspect ratio. With REPEAT the alpha bytes are left out
// and each file is rendered REPEAT times, and the total processor time of the renders in nanoseconds follows
// as one uint64 at the end.
import { readFileSync, writeSync } from 'node:fs';
import { Resvg } from '@resvg/resvg-js';

const [list, widthText, repeatText] = process.argv.slice(2);
const width = Number(widthText ?? 256);
const repeat = Number(repeatText ?? 0);
const files = readFileSync(list, 'utf8').split('\n').filter((line) => line.length > 0);
let total = 0n;
// Standard output may be a non-blocking pipe: write until every byte is taken.
function writeAll(buffer) {
  let offset = 0;
  while (offset < buffer.length) {
    try {
      offset += writeSync(1, buffer, offset);
    } catch (error) {
      if (error.code !== 'EAGAIN') throw error;
    }
  }
}
for (const file of files) {
  const header = Buffer.alloc(8);
  let alpha = Buffer.alloc(0);
  try {
    const svg = readFileSync(file);
    // The files hold no text: loading the system's fonts for each file would only add time.
    const options = {
      fitTo: { mode: 'width', value: width },
      background: 'rgba(0,0,0,0)',
      font: { loadSystemFonts: false },
    };
    const runs = Math.max(repeat, 1);
    const start = process.cpuUsage();
    let image;
    for (let i = 0; i < runs; ++i) image = new Resvg(svg, options).render();
    const used = process.cpuUsage(start);
    total += BigInt(used.user + used.system) * 1000n;
    header.writeUInt32LE(image.width, 0);
    header.writeUInt32LE(image.height, 4);
    if (!repeat) {
      const pixels = image.pixels;
      alpha = Buffer.alloc(image.width * image.height);
      for (let i = 0; i < alpha.length; ++i) alpha[i] = pixels[i * 4 + 3];
    }
  } catch {
    header.fill(0);
  }
  writeAll(header);
  if (alpha.length) writeAll(alpha);
}
if (repeat) {
  const tail = Buffer.alloc(8);
  tail.writeBigUInt64LE(total, 0);
  writeAll(tail);
}
