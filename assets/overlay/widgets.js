// The widgets of the overlay canvas: one element per widget of the layout, placed at its box.
// Numeric cards write text; drawn widgets and the board widgets paint a canvas. Every element
// carries data-* attributes with what it shows, so a check (or a curious user) can read the
// values without parsing pixels.

import { BOARD_DRAW, BOARD_WIDGETS, BoardState } from './board.js';
import { prepareCanvas, themeColours } from './canvas.js';
import { DRAWN } from './drawings.js';
import { WIDGET_NAMES } from './layout.js';
import { asNumber, cardValue, CARDS, formatCard, MISSING } from './values.js';

export function widgetKind(name) {
    if (CARDS[name]) return 'card';
    if (DRAWN[name]) return 'drawn';
    if (BOARD_WIDGETS[name]) return 'board';
    if (name === 'tarnwick_index') return 'index';
    return 'unknown';
}

export const SHOT_WIDGETS = Object.freeze(WIDGET_NAMES.filter((name) => ['card', 'drawn', 'index'].includes(widgetKind(name))));

function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
}

function labelOf(name) {
    if (CARDS[name]) return CARDS[name].label;
    if (DRAWN[name]) return DRAWN[name].label;
    if (BOARD_WIDGETS[name]) return BOARD_WIDGETS[name].label;
    return 'Tarnwick Index';
}

function setData(node, data) {
    for (const [key, value] of Object.entries(data)) node.dataset[key] = value;
}

export function buildWidget(name) {
    const kind = widgetKind(name);
    const node = element('section', `widget kind-${kind}`);
    node.dataset.widget = name;
    node.dataset.kind = kind;
    node.append(element('div', 'w-label', labelOf(name)));
    if (kind === 'card') {
        const row = element('div', 'w-row');
        const value = element('span', 'w-value', MISSING);
        value.dataset.value = '';
        row.append(value, element('span', 'w-unit', CARDS[name].unit));
        node.append(row);
    } else if (kind === 'index') {
        node.append(element('div', 'w-score', MISSING), element('div', 'w-caption', ''));
    } else {
        node.append(element('canvas', 'w-canvas'), element('div', 'w-caption', ''));
    }
    return node;
}

// Draws the widgets of one stage from the latest shot, Index and board frames.
export class WidgetSet {
    constructor(container) {
        this.container = container;
        this.nodes = new Map();
        this.shot = null;
        this.leftHanded = false;
        this.index = null;
        this.board = new BoardState();
        for (const name of WIDGET_NAMES) {
            const node = buildWidget(name);
            this.nodes.set(name, node);
            container.append(node);
        }
    }

    // Moves every widget to its box; only widgets whose size or visibility changed draw again,
    // so dragging in the editor stays smooth.
    place(layout, { showHidden = false } = {}) {
        const redraw = new Set();
        for (const [name, node] of this.nodes) {
            const box = layout.widgets[name];
            const hidden = !box.visible && !showHidden;
            const sized = node.style.width !== `${box.w}px` || node.style.height !== `${box.h}px`;
            if (sized || node.hidden !== hidden || !this.placed) redraw.add(name);
            node.style.left = `${box.x}px`;
            node.style.top = `${box.y}px`;
            node.style.width = `${box.w}px`;
            node.style.height = `${box.h}px`;
            node.dataset.visible = String(box.visible);
            node.hidden = hidden;
        }
        this.placed = true;
        if (redraw.size === 0) return;
        for (const name of redraw) {
            const kind = widgetKind(name);
            if (kind === 'drawn') this.drawPicture(name);
        }
        if ([...redraw].some((name) => widgetKind(name) === 'board')) this.drawBoard();
    }

    setShot(shot, leftHanded) {
        this.shot = shot && typeof shot === 'object' && !Array.isArray(shot) && Object.keys(shot).length > 0 ? shot : null;
        this.leftHanded = leftHanded;
        this.drawShotWidgets();
    }

    setIndex(index) {
        this.index = index && typeof index === 'object' ? index : null;
        this.drawIndex();
    }

    pushPressure(frame) {
        if (this.board.push(frame)) this.drawBoard();
    }

    takeTrace(frames) {
        if (this.board.takeTrace(frames, Date.now())) this.drawBoard();
    }

    drawAll() {
        this.drawShotWidgets();
        this.drawIndex();
        this.drawBoard();
    }

    drawShotWidgets() {
        for (const name of Object.keys(CARDS)) this.drawCard(name);
        for (const name of Object.keys(DRAWN)) this.drawPicture(name);
    }

    drawCard(name) {
        const node = this.nodes.get(name);
        const value = this.shot ? cardValue(name, this.shot, this.leftHanded) : null;
        const target = node.querySelector('.w-value');
        target.textContent = formatCard(name, value);
        target.dataset.value = value === null ? '' : String(value);
        node.dataset.state = this.shot ? 'shot' : 'empty';
    }

    canvasFor(node) {
        if (node.hidden) return null;
        const canvas = node.querySelector('canvas');
        const width = canvas.clientWidth;
        const height = canvas.clientHeight;
        if (width < 2 || height < 2) return null;
        return { canvas, width, height };
    }

    drawPicture(name) {
        const node = this.nodes.get(name);
        node.dataset.state = this.shot ? 'shot' : 'empty';
        node.dataset.mirrored = String(this.leftHanded);
        const target = this.canvasFor(node);
        if (!target) return;
        const ctx = prepareCanvas(target.canvas, target.width, target.height);
        const redraw = () => this.drawPicture(name);
        const { caption, data } = DRAWN[name].draw(ctx, target.width, target.height, this.shot, this.leftHanded,
            themeColours(node), redraw);
        node.querySelector('.w-caption').textContent = caption;
        setData(node, data);
    }

    drawIndex() {
        const node = this.nodes.get('tarnwick_index');
        const score = asNumber(this.index?.score);
        node.querySelector('.w-score').textContent = score === null ? MISSING : score.toFixed(1);
        node.dataset.score = score === null ? '' : String(score);
        let caption = '';
        if (score !== null) {
            const clubs = Array.isArray(this.index.established_clubs) ? this.index.established_clubs.length : 0;
            caption = [this.index.tier, clubs ? `${clubs} clubs` : ''].filter(Boolean).join(' \u00b7 ');
        } else if (this.index && typeof this.index.reason === 'string') {
            caption = this.index.reason;
        } else {
            caption = 'Not enough shots yet';
        }
        node.querySelector('.w-caption').textContent = caption;
        node.dataset.state = score === null ? 'empty' : 'shot';
    }

    drawBoard() {
        const now = Date.now();
        for (const name of Object.keys(BOARD_WIDGETS)) {
            const node = this.nodes.get(name);
            node.dataset.frames = String(this.board.frames);
            const target = this.canvasFor(node);
            if (!target) continue;
            const ctx = prepareCanvas(target.canvas, target.width, target.height);
            const { caption, data } = BOARD_DRAW[name](ctx, target.width, target.height, this.board, themeColours(node), now);
            node.querySelector('.w-caption').textContent = caption;
            setData(node, data);
        }
    }

    setFaded(faded) {
        for (const name of SHOT_WIDGETS) this.nodes.get(name).classList.toggle('faded', faded);
    }
}
