// The configurator ("/config"): the overlay addresses to paste into OBS, every widget's
// visibility and box, the styling, the projector calibration, and the balance-board controls.
// Each change is saved straight away (a short pause lets typing finish) and every open overlay
// follows through the server's "layout_update"; changes saved elsewhere show up here too.

import { postJson } from '/assets/overlay/api.js';
import { defaultLayout, layoutForSaving, normalizeLayout, WIDGET_NAMES, finiteNumber } from '/assets/overlay/layout.js';
import { LiveFeed } from '/assets/overlay/live.js';
import { CARDS } from '/assets/overlay/values.js';
import { DRAWN } from '/assets/overlay/drawings.js';
import { BOARD_WIDGETS } from '/assets/overlay/board.js';
import { BoardPanel } from './board.js';

const SAVE_PAUSE_MS = 350;

const ADDRESSES = [
    ['/', 'Live overlay: shot cards, drawings and balance boards'],
    ['/divot', 'Divot view for a floor projector'],
    ['/projector', 'Projector mat with the key numbers'],
    ['/tiles', 'Large number tiles'],
    ['/range', 'Driving range with club picker and combine'],
    ['/config', 'This configurator'],
    ['/?edit=true', 'Drag-and-resize layout editor'],
];

const $ = (id) => document.getElementById(id);

function widgetLabel(name) {
    if (CARDS[name]) return CARDS[name].label;
    if (DRAWN[name]) return DRAWN[name].label;
    if (BOARD_WIDGETS[name]) return BOARD_WIDGETS[name].label;
    return 'Tarnwick Index';
}

function showAddresses() {
    const list = $('address-list');
    list.replaceChildren(
        ...ADDRESSES.map(([path, text]) => {
            const url = `${window.location.origin}${path}`;
            const item = document.createElement('li');
            const link = document.createElement('a');
            link.href = path;
            link.target = '_blank';
            link.textContent = url;
            link.className = 'address';
            link.dataset.path = path;
            const copy = document.createElement('button');
            copy.type = 'button';
            copy.textContent = 'Copy';
            copy.addEventListener('click', async () => {
                try {
                    await navigator.clipboard.writeText(url);
                    copy.textContent = 'Copied \u2713';
                } catch {
                    // Without clipboard access, select the address so Ctrl+C copies it.
                    const range = document.createRange();
                    range.selectNodeContents(link);
                    const selection = window.getSelection();
                    selection.removeAllRanges();
                    selection.addRange(range);
                    copy.textContent = 'Press Ctrl+C';
                }
                setTimeout(() => (copy.textContent = 'Copy'), 1800);
            });
            const note = document.createElement('span');
            note.className = 'hint';
            note.textContent = text;
            item.append(link, copy, note);
            return item;
        }),
    );
}

class LayoutForm {
    constructor() {
        this.stored = {};
        this.layout = defaultLayout();
        this.timer = null;
        this.inputs = new Map();
        this.buildTable();
        this.bindStyling();
        this.bindCalibration();
        $('restore-defaults').addEventListener('click', () => {
            this.layout = defaultLayout();
            this.fill();
            this.scheduleSave(0);
        });
    }

    buildTable() {
        const body = document.querySelector('#widget-table tbody');
        for (const name of WIDGET_NAMES) {
            const row = document.createElement('tr');
            row.dataset.widget = name;
            const title = document.createElement('td');
            title.textContent = widgetLabel(name);
            title.title = name;
            row.append(title);
            const fields = {};
            for (const key of ['visible', 'x', 'y', 'w', 'h']) {
                const cell = document.createElement('td');
                const input = document.createElement('input');
                input.dataset.field = key;
                if (key === 'visible') {
                    input.type = 'checkbox';
                } else {
                    input.type = 'number';
                    input.step = '1';
                    input.min = key === 'w' || key === 'h' ? '1' : '0';
                }
                input.addEventListener('change', () => this.readWidget(name));
                cell.append(input);
                row.append(cell);
                fields[key] = input;
            }
            this.inputs.set(name, fields);
            body.append(row);
        }
    }

    readWidget(name) {
        const fields = this.inputs.get(name);
        const box = this.layout.widgets[name];
        box.visible = fields.visible.checked;
        for (const key of ['x', 'y', 'w', 'h']) {
            const value = Math.round(finiteNumber(fields[key].value, box[key]));
            box[key] = key === 'w' || key === 'h' ? Math.max(1, value) : value;
        }
        this.scheduleSave();
    }

    bindStyling() {
        const read = () => {
            const styling = this.layout.styling;
            styling.theme = $('theme').value;
            styling.font_scale = Math.min(4, Math.max(0.25, finiteNumber($('font-scale').value, styling.font_scale)));
            styling.auto_fade_sec = Math.max(0, finiteNumber($('auto-fade').value, styling.auto_fade_sec));
            this.scheduleSave();
        };
        for (const id of ['theme', 'font-scale', 'auto-fade']) $(id).addEventListener('change', read);
    }

    bindCalibration() {
        const fields = { offset_x: 'cal-offset-x', offset_y: 'cal-offset-y', tilt_deg: 'cal-tilt', scale: 'cal-scale' };
        for (const [key, id] of Object.entries(fields)) {
            $(id).addEventListener('change', () => {
                const calibration = this.layout.divot_calibration;
                const value = finiteNumber($(id).value, calibration[key]);
                calibration[key] = key === 'scale' ? Math.max(0.05, value) : value;
                this.scheduleSave();
            });
        }
        for (const nudge of document.querySelectorAll('[data-nudge]')) {
            nudge.addEventListener('click', () => {
                const [key, step] = nudge.dataset.nudge.split(':');
                const calibration = this.layout.divot_calibration;
                const next = Math.round((calibration[key] + Number(step)) * 1000) / 1000;
                calibration[key] = key === 'scale' ? Math.max(0.05, next) : next;
                this.fill();
                this.scheduleSave();
            });
        }
    }

    // A layout from the server; a field the user is typing in keeps what they typed.
    take(raw) {
        this.stored = raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
        if (this.timer !== null) return;
        this.layout = normalizeLayout(this.stored);
        this.fill();
    }

    fill() {
        const focused = document.activeElement;
        const put = (input, value) => {
            if (input === focused) return;
            if (input.type === 'checkbox') input.checked = value;
            else input.value = String(value);
        };
        for (const [name, fields] of this.inputs) {
            const box = this.layout.widgets[name];
            for (const key of ['visible', 'x', 'y', 'w', 'h']) put(fields[key], box[key]);
        }
        put($('theme'), this.layout.styling.theme);
        put($('font-scale'), this.layout.styling.font_scale);
        put($('auto-fade'), this.layout.styling.auto_fade_sec);
        const calibration = this.layout.divot_calibration;
        put($('cal-offset-x'), calibration.offset_x);
        put($('cal-offset-y'), calibration.offset_y);
        put($('cal-tilt'), calibration.tilt_deg);
        put($('cal-scale'), calibration.scale);
    }

    scheduleSave(pause = SAVE_PAUSE_MS) {
        clearTimeout(this.timer);
        $('save-status').textContent = 'Saving\u2026';
        this.timer = setTimeout(() => this.save(), pause);
    }

    async save() {
        const document_ = layoutForSaving(this.stored, this.layout);
        try {
            const { ok, body } = await postJson('/api/layout', document_);
            if (ok && body?.status === 'ok') {
                this.stored = document_;
                $('save-status').textContent = 'Saved \u2713';
            } else {
                $('save-status').textContent = `Not saved: ${body?.message ?? 'the layout file could not be written'}`;
            }
        } catch {
            $('save-status').textContent = 'Not saved: the program cannot be reached';
        } finally {
            this.timer = null;
        }
    }
}

function main() {
    showAddresses();
    const form = new LayoutForm();
    form.fill();
    const board = new BoardPanel();
    board.start();
    new LiveFeed({
        status: (state) => {
            $('link-status').textContent = state === 'live' ? '\u25CF connected' : '\u25CB reconnecting\u2026';
            $('link-status').dataset.state = state;
            document.documentElement.dataset.link = state;
        },
        init: (message) => form.take(message.layout),
        layout_update: (message) => form.take(message.layout),
        pressure: (message) => board.live(message.data),
    }).start();
    document.documentElement.dataset.ready = 'true';
}

main();
