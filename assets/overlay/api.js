// Requests to the overlay server that served this page. Paths only: the page's own origin is
// the one server it talks to, and the server refuses writes from any other.

// The status and the JSON body of an answer; null for a body that is not JSON.
async function reply(response) {
    let body = null;
    try {
        body = await response.json();
    } catch {
        body = null;
    }
    return { ok: response.ok, status: response.status, body };
}

export async function getJson(path) {
    return reply(await fetch(path, { cache: 'no-store' }));
}

export async function postJson(path, payload) {
    const response = await fetch(path, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(payload ?? {}),
    });
    return reply(response);
}

// The golfer's side, for handed values; right-handed until the bag says otherwise.
export async function loadHandedness() {
    try {
        const { ok, body } = await getJson('/api/bag');
        return ok && body !== null && body.is_left_handed === true;
    } catch {
        return false;
    }
}
