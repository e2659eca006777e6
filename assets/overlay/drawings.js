// The drawn shot widgets. Each one draws into a canvas of the given size and returns the
// caption under the drawing and the values it drew (kept on the element for anyone checking
// what the overlay shows). Club values are read for the golfer's side; the pictures of the
// club seen from above and of the face are mirrored for a left-handed golfer, whose heel and
// whose "in to out" lie on the other side.

import { arrow, picture, radians } from './canvas.js';
import { cardValue, faceImpact, formatCard, MISSING, shotName } from './values.js';

const degreesText = (name, value) => (value === null ? MISSING : `${formatCard(name, value)}\u00b0`);

function mirrorFor(ctx, leftHanded, width) {
    if (!leftHanded) return;
    ctx.translate(width, 0);
    ctx.scale(-1, 1);
}

function emptyNote(ctx, width, height, colours) {
    ctx.fillStyle = colours.muted;
    ctx.font = '600 13px Inter, "Noto Sans", "DejaVu Sans", sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText('Waiting for a shot', width / 2, height / 2);
}

// The club face (or its loft) as a warm dashed line from the ball outwards.
function faceLine(ctx, x0, y0, x1, y1, colours) {
    ctx.strokeStyle = colours.warm;
    ctx.lineWidth = 2;
    ctx.setLineDash([6, 4]);
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
    ctx.stroke();
    ctx.setLineDash([]);
}

// The divot outline of the floor view, in units of the drawing's size (ball at 0,0, target up).
export const DIVOT_OUTLINE = [
    [-0.21, 0.2], [-0.26, -0.75], [0, -1.0], [0.26, -0.75], [0.21, 0.2], [0, 0.45],
];

// The divot as seen from above, turned by the club path; size is the outline's length scale.
export function paintDivot(ctx, cx, cy, size, pathDeg, colours) {
    ctx.save();
    ctx.translate(cx, cy);
    ctx.rotate(radians(pathDeg));
    ctx.beginPath();
    DIVOT_OUTLINE.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x * size, y * size) : ctx.lineTo(x * size, y * size)));
    ctx.closePath();
    ctx.fillStyle = colours.soil;
    ctx.fill();
    ctx.lineWidth = Math.max(2, size * 0.025);
    ctx.strokeStyle = colours.accent;
    ctx.stroke();
    ctx.strokeStyle = colours.accent;
    ctx.fillStyle = colours.accent;
    ctx.lineWidth = Math.max(2, size * 0.02);
    arrow(ctx, 0, size * 0.95, 0, -size * 0.95, Math.max(8, size * 0.1));
    ctx.restore();
    ctx.beginPath();
    ctx.arc(cx, cy, Math.max(5, size * 0.08), 0, Math.PI * 2);
    ctx.fillStyle = '#ffffff';
    ctx.fill();
}

function pathWords(path) {
    if (path === null) return '';
    if (Math.abs(path) < 0.5) return 'Square';
    return path > 0 ? 'In-Out' : 'Out-In';
}

export function drawDivot(ctx, width, height, shot, leftHanded, colours) {
    const path = cardValue('club_path', shot, leftHanded);
    ctx.fillStyle = colours.turf;
    ctx.beginPath();
    ctx.roundRect(4, 4, width - 8, height - 8, 10);
    ctx.fill();
    ctx.strokeStyle = colours.line;
    ctx.setLineDash([4, 4]);
    ctx.beginPath();
    ctx.moveTo(width / 2, 8);
    ctx.lineTo(width / 2, height - 8);
    ctx.stroke();
    ctx.setLineDash([]);
    if (path === null) {
        emptyNote(ctx, width, height, colours);
        return { caption: `Path ${MISSING}`, data: { path: '' } };
    }
    ctx.save();
    mirrorFor(ctx, leftHanded, width);
    paintDivot(ctx, width / 2, height * 0.58, Math.min(width, height) * 0.4, path, colours);
    ctx.restore();
    return { caption: `Path ${degreesText('club_path', path)} ${pathWords(path)}`, data: { path: path.toFixed(2) } };
}

// The face picture spans about 78 mm of face across 360 of its 580 pixels; its sweet spot sits
// at (205, 145).
const FACE_PICTURE = { name: 'iron_face.png', width: 580, height: 300, centreX: 205, centreY: 145, pxPerMm: 4.6 };

export function drawFaceImpact(ctx, width, height, shot, leftHanded, colours, redraw) {
    const impact = faceImpact(shot);
    const image = picture(FACE_PICTURE.name, redraw);
    const scale = Math.min(width / FACE_PICTURE.width, height / FACE_PICTURE.height);
    const left = (width - FACE_PICTURE.width * scale) / 2;
    const top = (height - FACE_PICTURE.height * scale) / 2;
    ctx.save();
    mirrorFor(ctx, leftHanded, width);
    if (image) {
        ctx.drawImage(image, 0, 0, FACE_PICTURE.width, FACE_PICTURE.height, left, top,
            FACE_PICTURE.width * scale, FACE_PICTURE.height * scale);
    }
    const cx = left + FACE_PICTURE.centreX * scale;
    const cy = top + FACE_PICTURE.centreY * scale;
    ctx.strokeStyle = colours.line;
    ctx.lineWidth = 1;
    ctx.beginPath();
    ctx.moveTo(cx - 12, cy);
    ctx.lineTo(cx + 12, cy);
    ctx.moveTo(cx, cy - 12);
    ctx.lineTo(cx, cy + 12);
    ctx.stroke();
    let data = { heel: '', high: '' };
    if (impact) {
        // Heel lies towards the hosel, drawn on the right of the face for a right-handed club.
        const x = cx + impact.horizontal * FACE_PICTURE.pxPerMm * scale;
        const y = cy - impact.vertical * FACE_PICTURE.pxPerMm * scale;
        ctx.beginPath();
        ctx.arc(x, y, Math.max(5, 9 * scale * 2), 0, Math.PI * 2);
        ctx.fillStyle = colours.danger;
        ctx.globalAlpha = 0.9;
        ctx.fill();
        ctx.globalAlpha = 1;
        ctx.lineWidth = 2;
        ctx.strokeStyle = '#ffffff';
        ctx.stroke();
        data = { heel: impact.horizontal.toFixed(1), high: impact.vertical.toFixed(1) };
    }
    ctx.restore();
    if (!impact) {
        return { caption: shot ? `Strike ${MISSING}` : 'Waiting for a shot', data };
    }
    const side = impact.horizontal >= 0 ? 'heel' : 'toe';
    const height_ = impact.vertical >= 0 ? 'high' : 'low';
    return {
        caption: `${Math.abs(impact.horizontal).toFixed(1)} mm ${side} \u00b7 ${Math.abs(impact.vertical).toFixed(1)} mm ${height_}`,
        data,
    };
}

export function drawOverheadPath(ctx, width, height, shot, leftHanded, colours, redraw) {
    const path = cardValue('club_path', shot, leftHanded);
    const face = cardValue('face_angle', shot, leftHanded);
    const cx = width / 2;
    const cy = height * 0.55;
    const reach = Math.min(width, height) * 0.42;
    ctx.strokeStyle = colours.line;
    ctx.setLineDash([5, 5]);
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.moveTo(cx, 6);
    ctx.lineTo(cx, height - 6);
    ctx.stroke();
    ctx.setLineDash([]);
    if (path === null && face === null) {
        emptyNote(ctx, width, height, colours);
        return { caption: `Path ${MISSING} \u00b7 Face ${MISSING}`, data: { path: '', face: '' } };
    }
    ctx.save();
    mirrorFor(ctx, leftHanded, width);
    // The head, from above, square to the face angle, sitting just behind the ball.
    const head = picture('iron_overhead.png', redraw);
    if (head && face !== null) {
        ctx.save();
        ctx.translate(cx, cy + 10);
        ctx.rotate(radians(face));
        const headWidth = reach * 1.5;
        const headHeight = (headWidth * 200) / 420;
        ctx.globalAlpha = 0.85;
        ctx.drawImage(head, -headWidth * 0.45, -headHeight * 0.55, headWidth, headHeight);
        ctx.restore();
        ctx.globalAlpha = 1;
    }
    if (path !== null) {
        const a = radians(path);
        ctx.strokeStyle = colours.accent;
        ctx.fillStyle = colours.accent;
        ctx.lineWidth = 3;
        arrow(ctx, cx - Math.sin(a) * reach, cy + Math.cos(a) * reach, cx + Math.sin(a) * reach, cy - Math.cos(a) * reach, 11);
    }
    if (face !== null) {
        const a = radians(face);
        faceLine(ctx, cx, cy, cx + Math.sin(a) * reach, cy - Math.cos(a) * reach, colours);
    }
    ctx.beginPath();
    ctx.arc(cx, cy, 6, 0, Math.PI * 2);
    ctx.fillStyle = '#ffffff';
    ctx.fill();
    ctx.restore();
    return {
        caption: `Path ${degreesText('club_path', path)} \u00b7 Face ${degreesText('face_angle', face)}`,
        data: { path: path === null ? '' : path.toFixed(2), face: face === null ? '' : face.toFixed(2) },
    };
}

export function drawSideLaunch(ctx, width, height, shot, leftHanded, colours) {
    const launch = cardValue('launch_angle', shot, leftHanded);
    const loft = cardValue('dynamic_loft', shot, leftHanded);
    const attack = cardValue('attack_angle', shot, leftHanded);
    const groundY = height * 0.8;
    const ballX = width * 0.3;
    const reach = Math.min(width * 0.62, height * 1.1);
    ctx.strokeStyle = colours.line;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(6, groundY);
    ctx.lineTo(width - 6, groundY);
    ctx.stroke();
    if (launch === null && loft === null && attack === null) {
        emptyNote(ctx, width, height * 0.8, colours);
        return { caption: `Launch ${MISSING}`, data: { launch: '' } };
    }
    const ballRadius = 6;
    const ballY = groundY - ballRadius;
    if (attack !== null) {
        const a = radians(attack);
        ctx.strokeStyle = colours.cool;
        ctx.fillStyle = colours.cool;
        ctx.lineWidth = 2;
        arrow(ctx, ballX - Math.cos(a) * reach * 0.4, ballY + Math.sin(a) * reach * 0.4, ballX - 8, ballY, 8);
    }
    if (loft !== null) {
        const a = radians(loft);
        faceLine(ctx, ballX, ballY, ballX + Math.cos(a) * reach * 0.8, ballY - Math.sin(a) * reach * 0.8, colours);
    }
    if (launch !== null) {
        const a = radians(launch);
        ctx.strokeStyle = colours.accent;
        ctx.fillStyle = colours.accent;
        ctx.lineWidth = 3;
        arrow(ctx, ballX, ballY, ballX + Math.cos(a) * reach, ballY - Math.sin(a) * reach, 11);
        ctx.beginPath();
        ctx.arc(ballX, ballY, reach * 0.3, -a, 0);
        ctx.lineWidth = 1;
        ctx.stroke();
    }
    ctx.beginPath();
    ctx.arc(ballX, ballY, ballRadius, 0, Math.PI * 2);
    ctx.fillStyle = '#ffffff';
    ctx.fill();
    const parts = [`Launch ${launch === null ? MISSING : `${launch.toFixed(1)}\u00b0`}`];
    if (loft !== null) parts.push(`Loft ${loft.toFixed(1)}\u00b0`);
    if (attack !== null) parts.push(`AoA ${formatCard('attack_angle', attack)}\u00b0`);
    return { caption: parts.join(' \u00b7 '), data: { launch: launch === null ? '' : launch.toFixed(2) } };
}

export function drawSpinAxis(ctx, width, height, shot, leftHanded, colours) {
    const axis = cardValue('spin_axis', shot, leftHanded);
    const spin = cardValue('total_spin', shot, leftHanded);
    const cx = width / 2;
    const cy = height / 2;
    const radius = Math.min(width, height) * 0.36;
    const shade = ctx.createRadialGradient(cx - radius * 0.35, cy - radius * 0.35, radius * 0.1, cx, cy, radius);
    shade.addColorStop(0, '#ffffff');
    shade.addColorStop(1, '#9aa3ad');
    ctx.fillStyle = shade;
    ctx.beginPath();
    ctx.arc(cx, cy, radius, 0, Math.PI * 2);
    ctx.fill();
    if (axis === null) {
        return { caption: shot ? `Axis ${MISSING}` : 'Waiting for a shot', data: { axis: '' } };
    }
    // A positive axis leans right (the ball curves right): seen from behind, the axis tilts
    // clockwise from vertical and the spin's equator with it.
    ctx.save();
    ctx.translate(cx, cy);
    ctx.rotate(radians(axis));
    ctx.strokeStyle = colours.danger;
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.ellipse(0, 0, radius * 0.98, radius * 0.3, 0, 0, Math.PI);
    ctx.stroke();
    ctx.globalAlpha = 0.35;
    ctx.beginPath();
    ctx.ellipse(0, 0, radius * 0.98, radius * 0.3, 0, Math.PI, Math.PI * 2);
    ctx.stroke();
    ctx.globalAlpha = 1;
    ctx.strokeStyle = colours.accent;
    ctx.fillStyle = colours.accent;
    ctx.lineWidth = 3;
    arrow(ctx, 0, radius * 1.25, 0, -radius * 1.3, 10);
    ctx.restore();
    const spinText = spin === null ? '' : ` \u00b7 ${formatCard('total_spin', spin)} rpm`;
    const lean = Math.abs(axis) < 0.05 ? '' : axis < 0 ? ' L' : ' R';
    return { caption: `Axis ${Math.abs(axis).toFixed(1)}\u00b0${lean}${spinText}`, data: { axis: axis.toFixed(2) } };
}

export const DRAWN = Object.freeze({
    divot: { label: 'Divot', draw: drawDivot },
    face_impact: { label: 'Face Impact', draw: drawFaceImpact },
    overhead_path: { label: 'Path & Face', draw: drawOverheadPath },
    side_launch: { label: 'Side Launch', draw: drawSideLaunch },
    spin_axis_3d: { label: 'Spin Axis 3D', draw: drawSpinAxis },
});

export { shotName };
