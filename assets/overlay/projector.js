// The floor-projector views. "/divot" shows only the divot, "/projector" the divot with the
// shot's key numbers under it. The mat sits at the centre of the projected image, moved, turned
// and sized by the layout's divot calibration so the drawn ball origin lands on the real ball.

import { prepareCanvas, themeColours } from './canvas.js';
import { paintDivot } from './drawings.js';
import { CARDS, cardValue, formatCard, MISSING, shotName } from './values.js';

const MAT_SIZE = 640;
const READOUT = ['carry', 'ball_speed', 'club_path', 'face_angle'];

export class ProjectorView {
    constructor(container, mode) {
        this.mode = mode;
        container.classList.add('projector');
        this.mat = document.createElement('div');
        this.mat.id = 'mat';
        this.canvas = document.createElement('canvas');
        this.title = document.createElement('div');
        this.title.className = 'mat-title';
        this.mat.append(this.title, this.canvas);
        this.readout = document.createElement('div');
        this.readout.className = 'mat-readout';
        this.readout.hidden = mode !== 'projector';
        this.mat.append(this.readout);
        container.append(this.mat);
        this.shot = null;
        this.leftHanded = false;
    }

    place(layout) {
        const { offset_x: x, offset_y: y, tilt_deg: tilt, scale } = layout.divot_calibration;
        this.mat.style.transform = `translate(-50%, -50%) translate(${x}px, ${y}px) rotate(${tilt}deg) scale(${scale})`;
        Object.assign(this.mat.dataset, { offsetX: String(x), offsetY: String(y), tilt: String(tilt), scale: String(scale) });
        this.draw();
    }

    setShot(shot, leftHanded) {
        this.shot = shot && Object.keys(shot).length > 0 ? shot : null;
        this.leftHanded = leftHanded;
        this.draw();
    }

    draw() {
        const ctx = prepareCanvas(this.canvas, MAT_SIZE, MAT_SIZE);
        const colours = themeColours(this.mat);
        const centre = MAT_SIZE / 2;
        ctx.strokeStyle = '#2a2f3a';
        ctx.lineWidth = 2;
        ctx.setLineDash([6, 6]);
        ctx.beginPath();
        ctx.moveTo(centre, 20);
        ctx.lineTo(centre, MAT_SIZE - 20);
        ctx.moveTo(20, centre);
        ctx.lineTo(MAT_SIZE - 20, centre);
        ctx.stroke();
        ctx.setLineDash([]);
        const path = this.shot ? cardValue('club_path', this.shot, this.leftHanded) : null;
        if (path !== null) {
            ctx.save();
            if (this.leftHanded) {
                ctx.translate(MAT_SIZE, 0);
                ctx.scale(-1, 1);
            }
            paintDivot(ctx, centre, centre, MAT_SIZE * 0.3, path, colours);
            ctx.restore();
        }
        // Where the real ball has to sit: the point the calibration lines up.
        ctx.strokeStyle = colours.accent;
        ctx.lineWidth = 2;
        ctx.beginPath();
        ctx.arc(centre, centre, 14, 0, Math.PI * 2);
        ctx.stroke();
        ctx.fillStyle = colours.danger;
        ctx.beginPath();
        ctx.arc(centre, centre, 4, 0, Math.PI * 2);
        ctx.fill();
        const name = this.shot ? shotName(this.shot, this.leftHanded) : null;
        this.title.textContent = this.shot ? `DIVOT \u00b7 ${(name ?? MISSING).toUpperCase()}` : 'DIVOT \u00b7 READY';
        this.mat.dataset.path = path === null ? '' : path.toFixed(2);
        this.readout.replaceChildren(
            ...READOUT.map((key) => {
                const cell = document.createElement('div');
                cell.dataset.widget = key;
                const value = this.shot ? cardValue(key, this.shot, this.leftHanded) : null;
                const unit = value === null ? '' : CARDS[key].unit === '\u00b0' ? '\u00b0' : ` ${CARDS[key].unit}`;
                cell.textContent = `${CARDS[key].label} ${formatCard(key, value)}${unit}`;
                return cell;
            }),
        );
    }
}
