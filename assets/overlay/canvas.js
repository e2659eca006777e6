// Small helpers shared by the drawn widgets: a crisp canvas at the widget's size and the
// colours of the current theme, read from the page's CSS so one stylesheet rules both.

export function prepareCanvas(canvas, width, height) {
    const ratio = window.devicePixelRatio || 1;
    const pixelWidth = Math.max(1, Math.round(width * ratio));
    const pixelHeight = Math.max(1, Math.round(height * ratio));
    if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
    if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
    const ctx = canvas.getContext('2d');
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    ctx.clearRect(0, 0, width, height);
    return ctx;
}

export function themeColours(element) {
    const style = getComputedStyle(element);
    const read = (name, fallback) => style.getPropertyValue(name).trim() || fallback;
    return {
        ink: read('--ink', '#f2f5f8'),
        muted: read('--muted', '#8c97a6'),
        accent: read('--accent', '#38d39f'),
        warm: read('--warm', '#f5a623'),
        danger: read('--danger', '#ff5d5d'),
        cool: read('--cool', '#4aa8ff'),
        line: read('--line', 'rgba(255,255,255,0.18)'),
        turf: read('--turf', '#1f4d2b'),
        soil: read('--soil', '#5a3a1c'),
    };
}

export function arrow(ctx, x1, y1, x2, y2, head = 9) {
    const angle = Math.atan2(y2 - y1, x2 - x1);
    ctx.beginPath();
    ctx.moveTo(x1, y1);
    ctx.lineTo(x2, y2);
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(x2, y2);
    ctx.lineTo(x2 - head * Math.cos(angle - 0.45), y2 - head * Math.sin(angle - 0.45));
    ctx.lineTo(x2 - head * Math.cos(angle + 0.45), y2 - head * Math.sin(angle + 0.45));
    ctx.closePath();
    ctx.fill();
}

export const radians = (degrees) => (degrees * Math.PI) / 180;

// Images from the assets folder, loaded once; onReady runs when a picture arrives late so the
// widget can draw again with it.
const pictures = new Map();
export function picture(name, onReady) {
    let entry = pictures.get(name);
    if (!entry) {
        const image = new Image();
        entry = { image, ready: false, waiting: new Set() };
        image.addEventListener('load', () => {
            entry.ready = true;
            for (const callback of entry.waiting) callback();
            entry.waiting.clear();
        });
        image.src = `/assets/${name}`;
        pictures.set(name, entry);
    }
    if (!entry.ready && onReady) entry.waiting.add(onReady);
    return entry.ready ? entry.image : null;
}
