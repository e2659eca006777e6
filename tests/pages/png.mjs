// A PNG reader for the screenshots the browser takes: 8-bit RGB or RGBA, not interlaced.
// Enough to ask what colour, and how transparent, a pixel is.

import zlib from 'node:zlib';

export function decodePng(buffer) {
    const signature = '89504e470d0a1a0a';
    if (buffer.subarray(0, 8).toString('hex') !== signature) throw new Error('not a PNG');
    let offset = 8;
    let width = 0;
    let height = 0;
    let channels = 0;
    const data = [];
    while (offset < buffer.length) {
        const length = buffer.readUInt32BE(offset);
        const type = buffer.toString('ascii', offset + 4, offset + 8);
        const body = buffer.subarray(offset + 8, offset + 8 + length);
        if (type === 'IHDR') {
            width = body.readUInt32BE(0);
            height = body.readUInt32BE(4);
            const depth = body[8];
            const colour = body[9];
            if (depth !== 8 || body[12] !== 0) throw new Error(`unsupported PNG (depth ${depth}, interlace ${body[12]})`);
            channels = { 2: 3, 6: 4 }[colour];
            if (!channels) throw new Error(`unsupported PNG colour type ${colour}`);
        } else if (type === 'IDAT') {
            data.push(body);
        } else if (type === 'IEND') {
            break;
        }
        offset += 12 + length;
    }
    const raw = zlib.inflateSync(Buffer.concat(data));
    const stride = width * channels;
    const pixels = Buffer.alloc(width * height * 4);
    let previous = Buffer.alloc(stride);
    for (let y = 0; y < height; y += 1) {
        const filter = raw[y * (stride + 1)];
        const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
        for (let i = 0; i < stride; i += 1) {
            const left = i >= channels ? line[i - channels] : 0;
            const up = previous[i];
            const upLeft = i >= channels ? previous[i - channels] : 0;
            let add = 0;
            if (filter === 1) add = left;
            else if (filter === 2) add = up;
            else if (filter === 3) add = (left + up) >> 1;
            else if (filter === 4) {
                const p = left + up - upLeft;
                const pa = Math.abs(p - left);
                const pb = Math.abs(p - up);
                const pc = Math.abs(p - upLeft);
                add = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
            }
            line[i] = (line[i] + add) & 0xff;
        }
        for (let x = 0; x < width; x += 1) {
            const target = (y * width + x) * 4;
            pixels[target] = line[x * channels];
            pixels[target + 1] = line[x * channels + 1];
            pixels[target + 2] = line[x * channels + 2];
            pixels[target + 3] = channels === 4 ? line[x * channels + 3] : 255;
        }
        previous = line;
    }
    return {
        width,
        height,
        pixels,
        at(x, y) {
            const i = (y * width + x) * 4;
            return [pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]];
        },
    };
}
