// The 3D range: grass, the target line, yardage boards every 50 yards, and each shot's flight
// drawn as a tube with the ball travelling along it. One world unit is one yard; x points right
// of the target line, y up and -z downrange.

import * as THREE from 'three';

const FAIRWAY_WIDTH = 60;
const RANGE_LENGTH = 360;
const KEEP_SHOTS = 12;

function marker(text, colour) {
    const canvas = document.createElement('canvas');
    canvas.width = 256;
    canvas.height = 128;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = 'rgba(10, 16, 24, 0.78)';
    ctx.beginPath();
    ctx.roundRect(8, 8, 240, 112, 18);
    ctx.fill();
    ctx.fillStyle = colour;
    ctx.font = 'bold 64px Inter, "DejaVu Sans", sans-serif';
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(text, 128, 68);
    const texture = new THREE.CanvasTexture(canvas);
    texture.colorSpace = THREE.SRGBColorSpace;
    const sprite = new THREE.Sprite(new THREE.SpriteMaterial({ map: texture, depthWrite: false }));
    sprite.scale.set(10, 5, 1);
    return sprite;
}

// Some adapters (software ones, or drivers on a block list) get through init and fail on the
// first real frame: draw one lit mesh and see whether the device survives it.
async function drawsOneFrame(renderer) {
    const device = renderer.backend?.device;
    let lost = false;
    device?.lost.then(() => {
        lost = true;
    });
    const scene = new THREE.Scene();
    scene.add(new THREE.HemisphereLight('#ffffff', '#000000', 1));
    scene.add(new THREE.Mesh(new THREE.BoxGeometry(1, 1, 1), new THREE.MeshStandardMaterial()));
    const camera = new THREE.PerspectiveCamera(50, 1, 0.1, 10);
    camera.position.z = 3;
    device?.pushErrorScope('validation');
    try {
        renderer.setSize(8, 8, false);
        renderer.render(scene, camera);
        await device?.queue.onSubmittedWorkDone();
    } catch {
        return false;
    } finally {
        const error = await device?.popErrorScope().catch(() => null);
        if (error) lost = true;
    }
    return !lost;
}

// WebGPU where the browser has an adapter for it, else WebGL 2; null when neither works.
export async function createRenderer(host) {
    if (navigator.gpu) {
        try {
            const adapter = await navigator.gpu.requestAdapter();
            if (adapter) {
                const { WebGPURenderer } = await import('three/webgpu');
                const canvas = document.createElement('canvas');
                const renderer = new WebGPURenderer({ canvas, antialias: true });
                await renderer.init();
                if (await drawsOneFrame(renderer)) {
                    host.append(canvas);
                    return { renderer, kind: 'webgpu' };
                }
                renderer.dispose();
                console.warn('range: the WebGPU adapter cannot draw; using WebGL 2');
            }
        } catch (error) {
            console.warn('range: WebGPU unavailable, using WebGL 2', error);
        }
    }
    const canvas = document.createElement('canvas');
    const context = canvas.getContext('webgl2', { antialias: true });
    if (!context) return null;
    try {
        const renderer = new THREE.WebGLRenderer({ canvas, context, antialias: true });
        host.append(canvas);
        return { renderer, kind: 'webgl2' };
    } catch (error) {
        console.warn('range: WebGL 2 renderer failed', error);
        return null;
    }
}

export class RangeScene {
    constructor(host, renderer) {
        this.host = host;
        this.renderer = renderer;
        this.scene = new THREE.Scene();
        this.scene.background = new THREE.Color('#9ccbe8');
        this.scene.fog = new THREE.Fog('#9ccbe8', 220, 520);
        this.camera = new THREE.PerspectiveCamera(45, 1, 0.5, 2000);
        // Behind the tee and a little to the left, so a flight's height reads against the ground.
        this.camera.position.set(-42, 42, 62);
        this.camera.lookAt(4, 0, -115);
        this.shots = [];
        this.flying = null;
        this.animating = false;
        this.build();
        this.resize();
        window.addEventListener('resize', () => this.resize());
    }

    // The scene only changes while a ball flies: frames are drawn then, and once after any
    // other change, so an idle range costs nothing.
    animate() {
        if (this.animating) return;
        this.animating = true;
        this.renderer.setAnimationLoop((time) => this.frame(time));
    }

    redraw() {
        if (!this.animating) this.renderer.render(this.scene, this.camera);
    }

    build() {
        const scene = this.scene;
        scene.add(new THREE.HemisphereLight('#e9f4ff', '#2c5a2a', 2.2));
        const sun = new THREE.DirectionalLight('#ffffff', 1.6);
        sun.position.set(-60, 120, 40);
        scene.add(sun);

        const ground = new THREE.Mesh(new THREE.PlaneGeometry(900, 900), new THREE.MeshStandardMaterial({ color: '#3f8a3a', roughness: 1 }));
        ground.rotation.x = -Math.PI / 2;
        ground.position.z = -300;
        scene.add(ground);
        const fairway = new THREE.Mesh(new THREE.PlaneGeometry(FAIRWAY_WIDTH, RANGE_LENGTH + 20), new THREE.MeshStandardMaterial({ color: '#56a84b', roughness: 1 }));
        fairway.rotation.x = -Math.PI / 2;
        fairway.position.set(0, 0.02, -RANGE_LENGTH / 2 + 10);
        scene.add(fairway);

        const lineMaterial = new THREE.LineBasicMaterial({ color: '#ffffff', transparent: true, opacity: 0.7 });
        const target = new THREE.BufferGeometry().setFromPoints([new THREE.Vector3(0, 0.05, 0), new THREE.Vector3(0, 0.05, -RANGE_LENGTH)]);
        scene.add(new THREE.Line(target, lineMaterial));
        for (let yards = 50; yards <= 300; yards += 50) {
            const across = new THREE.BufferGeometry().setFromPoints([
                new THREE.Vector3(-FAIRWAY_WIDTH / 2, 0.05, -yards), new THREE.Vector3(FAIRWAY_WIDTH / 2, 0.05, -yards)]);
            scene.add(new THREE.Line(across, new THREE.LineBasicMaterial({ color: '#e8f5e0', transparent: true, opacity: 0.45 })));
            const board = marker(String(yards), '#ffffff');
            board.position.set(-FAIRWAY_WIDTH / 2 - 7, 3, -yards);
            scene.add(board);
        }
        const tee = new THREE.Mesh(new THREE.BoxGeometry(6, 0.2, 4), new THREE.MeshStandardMaterial({ color: '#2f6e2c' }));
        tee.position.set(0, 0.1, 0);
        scene.add(tee);
        this.ball = new THREE.Mesh(new THREE.SphereGeometry(0.6, 20, 14), new THREE.MeshStandardMaterial({ color: '#ffffff', roughness: 0.4 }));
        this.ball.position.set(0, 0.6, 0);
        scene.add(this.ball);
    }

    resize() {
        const width = Math.max(1, this.host.clientWidth);
        const height = Math.max(1, this.host.clientHeight);
        this.renderer.setPixelRatio(Math.min(2, window.devicePixelRatio || 1));
        this.renderer.setSize(width, height);
        this.camera.aspect = width / height;
        this.camera.updateProjectionMatrix();
        this.redraw();
    }

    // Draws one shot; path is from flightPath(). The newest is bright, older ones fade.
    addShot(path, colour = '#ffcc33') {
        const toVector = (p) => new THREE.Vector3(p.right, p.up + 0.6, -p.down);
        const points = path.flight.map(toVector);
        const curve = new THREE.CatmullRomCurve3(points);
        const tube = new THREE.Mesh(new THREE.TubeGeometry(curve, 96, 0.25, 8, false),
            new THREE.MeshBasicMaterial({ color: colour, transparent: true, opacity: 0.95 }));
        const group = new THREE.Group();
        group.add(tube);
        // The ball's track on the ground, for depth.
        const track = new THREE.Line(new THREE.BufferGeometry().setFromPoints(path.flight.map((p) => new THREE.Vector3(p.right, 0.06, -p.down))),
            new THREE.LineBasicMaterial({ color: '#0d2a10', transparent: true, opacity: 0.6 }));
        group.add(track);
        const rollPoints = path.roll.map(toVector);
        if (rollPoints.length > 1) {
            const roll = new THREE.Line(new THREE.BufferGeometry().setFromPoints(rollPoints),
                new THREE.LineBasicMaterial({ color: colour, transparent: true, opacity: 0.9 }));
            group.add(roll);
        }
        const landing = new THREE.Mesh(new THREE.RingGeometry(1.2, 1.8, 24), new THREE.MeshBasicMaterial({ color: colour, side: THREE.DoubleSide }));
        landing.rotation.x = -Math.PI / 2;
        landing.position.copy(rollPoints[rollPoints.length - 1]).setY(0.08);
        group.add(landing);
        this.scene.add(group);
        this.shots.push(group);
        while (this.shots.length > KEEP_SHOTS) {
            const old = this.shots.shift();
            this.scene.remove(old);
            old.traverse((node) => {
                node.geometry?.dispose();
                node.material?.dispose();
            });
        }
        this.shots.forEach((shot, i) => {
            const fade = i === this.shots.length - 1 ? 0.95 : 0.25 + (0.4 * i) / this.shots.length;
            shot.traverse((node) => {
                if (node.material) node.material.opacity = fade;
            });
        });
        const seconds = Math.min(5, Math.max(1.5, (path.distances.hangTime ?? 4) * 0.6));
        this.flying = { curve, roll: rollPoints, start: null, flightMs: seconds * 1000, rollMs: 900 };
        this.animate();
    }

    frame(time) {
        if (this.flying) {
            const flying = this.flying;
            if (flying.start === null) flying.start = time;
            const elapsed = time - flying.start;
            if (elapsed <= flying.flightMs) {
                this.ball.position.copy(flying.curve.getPointAt(Math.min(1, elapsed / flying.flightMs)));
            } else if (flying.roll.length > 1 && elapsed <= flying.flightMs + flying.rollMs) {
                const t = (elapsed - flying.flightMs) / flying.rollMs;
                const eased = 1 - (1 - t) ** 2;
                this.ball.position.lerpVectors(flying.roll[0], flying.roll[1], eased);
            } else {
                this.ball.position.copy(flying.roll[flying.roll.length - 1]);
                this.flying = null;
            }
        }
        this.renderer.render(this.scene, this.camera);
        if (!this.flying) {
            this.renderer.setAnimationLoop(null);
            this.animating = false;
        }
    }
}
