// The drag-and-resize editor ("?edit=true"). Every widget shows, hidden ones dimmed; a widget
// moves by dragging it, resizes by its corner handle, and shows or hides with its eye button.
// Nothing reaches the server until Save, which posts the whole layout; every other open page
// then follows through the server's "layout_update".

import { postJson } from './api.js';
import { CANVAS_HEIGHT, CANVAS_WIDTH, defaultLayout, layoutForSaving, MIN_WIDGET_SIZE } from './layout.js';

const clamp = (value, low, high) => Math.min(high, Math.max(low, value));

function button(text, name) {
    const node = document.createElement('button');
    node.type = 'button';
    node.textContent = text;
    node.dataset.action = name;
    return node;
}

export function startEditor(stage, widgets, refit) {
    const bar = document.createElement('div');
    bar.className = 'editor-bar';
    const title = document.createElement('strong');
    title.textContent = 'Layout editor';
    const save = button('Save layout', 'save');
    const revert = button('Revert', 'revert');
    const defaults = button('Defaults', 'defaults');
    const status = document.createElement('span');
    status.className = 'editor-status';
    status.setAttribute('role', 'status');
    bar.append(title, save, revert, defaults, status);
    document.body.append(bar);
    document.documentElement.classList.add('editing');

    let stored = {};
    let working = defaultLayout();
    let dirty = false;
    let selected = null;

    const say = (text) => {
        status.textContent = text;
    };
    const markDirty = () => {
        dirty = true;
        bar.dataset.dirty = 'true';
        say('Unsaved changes');
    };
    const show = () => {
        widgets.place(working, { showHidden: true });
        for (const [name, node] of widgets.nodes) {
            node.classList.toggle('is-hidden', !working.widgets[name].visible);
            node.classList.toggle('is-selected', name === selected);
        }
    };

    for (const [name, node] of widgets.nodes) {
        const handle = document.createElement('div');
        handle.className = 'e-handle';
        handle.title = 'Drag to resize';
        const eye = document.createElement('button');
        eye.type = 'button';
        eye.className = 'e-toggle';
        eye.title = 'Show or hide';
        eye.textContent = '\u{1F441}';
        const tag = document.createElement('div');
        tag.className = 'e-name';
        tag.textContent = name;
        node.append(tag, handle, eye);

        eye.addEventListener('click', (event) => {
            event.stopPropagation();
            working.widgets[name].visible = !working.widgets[name].visible;
            markDirty();
            show();
        });
        eye.addEventListener('pointerdown', (event) => event.stopPropagation());

        node.addEventListener('pointerdown', (event) => {
            if (event.button !== 0) return;
            event.preventDefault();
            selected = name;
            const resizing = event.target === handle;
            const scale = Number(stage.dataset.scale) || 1;
            const start = { ...working.widgets[name] };
            const from = { x: event.clientX, y: event.clientY };
            node.setPointerCapture(event.pointerId);
            node.classList.add('is-dragging');
            const move = (moveEvent) => {
                const dx = Math.round((moveEvent.clientX - from.x) / scale);
                const dy = Math.round((moveEvent.clientY - from.y) / scale);
                const box = working.widgets[name];
                if (resizing) {
                    box.w = clamp(start.w + dx, MIN_WIDGET_SIZE, CANVAS_WIDTH - start.x);
                    box.h = clamp(start.h + dy, MIN_WIDGET_SIZE, CANVAS_HEIGHT - start.y);
                } else {
                    box.x = clamp(start.x + dx, 0, CANVAS_WIDTH - start.w);
                    box.y = clamp(start.y + dy, 0, CANVAS_HEIGHT - start.h);
                }
                if (box.x !== start.x || box.y !== start.y || box.w !== start.w || box.h !== start.h) markDirty();
                show();
            };
            const end = () => {
                node.removeEventListener('pointermove', move);
                node.removeEventListener('pointerup', end);
                node.removeEventListener('pointercancel', end);
                node.classList.remove('is-dragging');
            };
            node.addEventListener('pointermove', move);
            node.addEventListener('pointerup', end);
            node.addEventListener('pointercancel', end);
            show();
        });
    }

    // Arrow keys nudge the selected widget by one pixel, or ten with Shift.
    window.addEventListener('keydown', (event) => {
        if (!selected) return;
        const step = event.shiftKey ? 10 : 1;
        const moves = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step], ArrowDown: [0, step] };
        const move = moves[event.key];
        if (!move) return;
        event.preventDefault();
        const box = working.widgets[selected];
        box.x = clamp(box.x + move[0], 0, CANVAS_WIDTH - box.w);
        box.y = clamp(box.y + move[1], 0, CANVAS_HEIGHT - box.h);
        markDirty();
        show();
    });

    save.addEventListener('click', async () => {
        save.disabled = true;
        say('Saving\u2026');
        try {
            const { ok, body } = await postJson('/api/layout', layoutForSaving(stored, working));
            if (ok && body?.status === 'ok') {
                dirty = false;
                delete bar.dataset.dirty;
                say('Saved \u2713');
            } else {
                say(`Not saved: ${body?.message ?? 'the server could not write the layout'}`);
            }
        } catch (error) {
            say('Not saved: the server cannot be reached');
        } finally {
            save.disabled = false;
        }
    });
    revert.addEventListener('click', () => {
        working = structuredClone(editor.lastNormalized);
        dirty = false;
        delete bar.dataset.dirty;
        say('Reverted to the saved layout');
        show();
    });
    defaults.addEventListener('click', () => {
        working = defaultLayout();
        markDirty();
        show();
    });
    window.addEventListener('resize', () => {
        refit();
        show();
    });

    const editor = {
        lastNormalized: defaultLayout(),
        // A layout from the server: taken over unless the user has changes of their own.
        take(raw, normalized) {
            stored = raw;
            editor.lastNormalized = structuredClone(normalized);
            if (dirty) {
                say('Unsaved changes (the layout was also changed elsewhere)');
                return;
            }
            working = structuredClone(normalized);
            show();
        },
    };
    return editor;
}
