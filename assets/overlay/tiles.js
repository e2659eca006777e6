// The tile view ("/tiles"): the number cards the layout shows, large, in a grid that fills the
// window, in the order they sit on the overlay canvas (top to bottom, left to right).

import { CARDS, cardValue, formatCard, MISSING } from './values.js';

export class TilesView {
    constructor(container) {
        this.container = container;
        container.classList.add('tiles');
        this.names = [];
        this.shot = null;
        this.leftHanded = false;
    }

    place(layout) {
        this.names = Object.keys(CARDS)
            .filter((name) => layout.widgets[name].visible)
            .sort((a, b) => layout.widgets[a].y - layout.widgets[b].y || layout.widgets[a].x - layout.widgets[b].x);
        this.container.replaceChildren(
            ...this.names.map((name) => {
                const tile = document.createElement('section');
                tile.className = 'tile';
                tile.dataset.widget = name;
                const label = document.createElement('div');
                label.className = 't-label';
                label.textContent = CARDS[name].label;
                const value = document.createElement('div');
                value.className = 't-value';
                value.textContent = MISSING;
                const unit = document.createElement('div');
                unit.className = 't-unit';
                unit.textContent = CARDS[name].unit;
                tile.append(label, value, unit);
                return tile;
            }),
        );
        this.container.style.setProperty('--tile-count', String(Math.max(1, this.names.length)));
        this.draw();
    }

    setShot(shot, leftHanded) {
        this.shot = shot && Object.keys(shot).length > 0 ? shot : null;
        this.leftHanded = leftHanded;
        this.draw();
    }

    draw() {
        for (const tile of this.container.querySelectorAll('.tile')) {
            const name = tile.dataset.widget;
            const value = this.shot ? cardValue(name, this.shot, this.leftHanded) : null;
            const target = tile.querySelector('.t-value');
            target.textContent = formatCard(name, value);
            target.dataset.value = value === null ? '' : String(value);
        }
    }

    setFaded(faded) {
        this.container.classList.toggle('faded', faded);
    }
}
