// The overlay page. One file answers every overlay address and reads its mode from where it
// was opened: "/" and "/overlay" show the widgets at their layout boxes on a transparent
// 1920 x 1080 canvas (with "?edit=true" the drag-and-resize editor), "/tiles" a grid of the
// visible number cards, "/divot" and "/projector" (or "?mode=projector") the full-screen mat for a
// floor projector.

import { getJson, loadHandedness } from './api.js';
import { startEditor } from './editor.js';
import { CANVAS_HEIGHT, CANVAS_WIDTH, normalizeLayout } from './layout.js';
import { LiveFeed } from './live.js';
import { ProjectorView } from './projector.js';
import { TilesView } from './tiles.js';
import { WidgetSet } from './widgets.js';

export function pageMode(location = window.location) {
    const params = new URLSearchParams(location.search);
    const path = location.pathname.replace(/\/+$/, '') || '/';
    const asked = params.get('mode');
    if (asked === 'projector' || path === '/projector') return 'projector';
    if (asked === 'divot' || path === '/divot') return 'divot';
    if (asked === 'tiles' || path === '/tiles') return 'tiles';
    if (params.get('edit') === 'true') return 'editor';
    return 'overlay';
}

function fitStage(stage) {
    const scale = Math.min(window.innerWidth / CANVAS_WIDTH, window.innerHeight / CANVAS_HEIGHT);
    stage.style.transform = `scale(${scale})`;
    stage.dataset.scale = String(scale);
    return scale;
}

function applyStyling(root, styling) {
    root.dataset.theme = styling.theme;
    root.style.setProperty('--font-scale', String(styling.font_scale));
}

// Shot widgets fade once auto_fade_sec seconds pass without a shot, and come back with the next.
class Fader {
    constructor(onChange) {
        this.onChange = onChange;
        this.seconds = 0;
        this.lastShot = Date.now();
        this.timer = null;
        this.faded = false;
    }

    configure(seconds) {
        this.seconds = seconds;
        this.arm();
    }

    shotArrived() {
        this.lastShot = Date.now();
        this.arm();
    }

    arm() {
        clearTimeout(this.timer);
        if (!(this.seconds > 0)) {
            this.set(false);
            return;
        }
        const remaining = this.lastShot + this.seconds * 1000 - Date.now();
        if (remaining <= 0) {
            this.set(true);
            return;
        }
        this.set(false);
        this.timer = setTimeout(() => this.arm(), remaining);
    }

    set(faded) {
        if (faded === this.faded) return;
        this.faded = faded;
        this.onChange(faded);
    }
}

async function main() {
    const mode = pageMode();
    const root = document.documentElement;
    root.dataset.mode = mode;
    const stage = document.getElementById('stage');
    const leftHanded = await loadHandedness();
    root.dataset.leftHanded = String(leftHanded);

    let rawLayout = {};
    let layout = normalizeLayout(rawLayout);
    let shot = null;

    let view;
    if (mode === 'tiles') {
        view = new TilesView(stage);
    } else if (mode === 'projector' || mode === 'divot') {
        view = new ProjectorView(stage, mode);
    } else {
        view = new WidgetSet(stage);
        fitStage(stage);
        window.addEventListener('resize', () => {
            fitStage(stage);
            view.drawAll();
        });
    }
    const editor = mode === 'editor' ? startEditor(stage, view, () => fitStage(stage)) : null;

    const fader = new Fader((faded) => {
        root.dataset.faded = String(faded);
        if (view.setFaded) view.setFaded(faded);
    });

    const refreshIndex = async () => {
        if (!(view instanceof WidgetSet)) return;
        try {
            const { ok, body } = await getJson('/api/index');
            view.setIndex(ok ? body : null);
        } catch {
            view.setIndex(null);
        }
    };

    const takeLayout = (raw) => {
        rawLayout = raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
        const styling = JSON.stringify(layout.styling);
        layout = normalizeLayout(rawLayout);
        applyStyling(root, layout.styling);
        if (editor) editor.take(rawLayout, layout);
        else view.place(layout);
        // Colours and text sizes live in the drawings too.
        if (styling !== JSON.stringify(layout.styling) && view.drawAll) view.drawAll();
        fader.configure(mode === 'editor' ? 0 : layout.styling.auto_fade_sec);
    };

    const takeShot = (data, isNew) => {
        shot = data && typeof data === 'object' && !Array.isArray(data) ? data : null;
        view.setShot(shot, leftHanded);
        if (isNew) fader.shotArrived();
    };

    takeLayout({});
    new LiveFeed({
        status: (state) => {
            root.dataset.link = state;
        },
        init: (message) => {
            takeLayout(message.layout);
            takeShot(message.data, false);
            refreshIndex();
        },
        layout_update: (message) => takeLayout(message.layout),
        shot: (message) => {
            root.dataset.shots = String(Number(root.dataset.shots ?? 0) + 1);
            takeShot(message.data, true);
            refreshIndex();
        },
        pressure: (message) => view.pushPressure?.(message.data),
        shot_pressure: (message) => view.takeTrace?.(message.trace),
    }).start();
    root.dataset.ready = 'true';
}

main().catch((error) => {
    console.warn('overlay: could not start', error);
});
