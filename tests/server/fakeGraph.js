// A stand-in for the social network's session and graph service on loopback, for the backend tests:
// it plays one social account (id "1001"), hands every session a fresh token for it, and answers the
// paths the game's desktop social layer and the backend's token check use. Tokens it did not issue
// are refused with an error body.
//   node fakeGraph.js URL_FILE     listens on a free 127.0.0.1 port and writes its address there
const http = require('http');
const crypto = require('crypto');
const fs = require('fs');

const appId = '100000000000001';
const account = { id: '1001', first_name: 'Ann', last_name: 'Lee', gender: 'female', birthday: '07/14/1985' };
const tokens = new Set();

function send(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body));
}

function tokenOf(url, body) {
  const fromQuery = url.searchParams.get('access_token');
  if (fromQuery) return fromQuery;
  return new URLSearchParams(body).get('access_token');
}

const server = http.createServer((req, res) => {
  let body = '';
  req.on('data', (chunk) => {
    body += chunk;
    if (body.length > 65536) req.destroy();
  });
  req.on('end', () => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const path = url.pathname.replace(/\/+$/, '');
    if (path === '/oauth/access_token') {
      if (url.searchParams.get('client_id') !== appId) return send(res, 400, { error: { code: 101, message: 'unknown app' } });
      const token = crypto.randomBytes(24).toString('hex');
      tokens.add(token);
      return send(res, 200, { access_token: token, expires_at: Math.floor(Date.now() / 1000) + 3600 });
    }
    if (!tokens.has(tokenOf(url, body))) {
      return send(res, 400, { error: { code: 190, message: 'Invalid OAuth access token' } });
    }
    if (path === '/me') return send(res, 200, account);
    if (path === '/app') return send(res, 200, { id: appId });
    if (path === '/me/apprequests') return send(res, 200, { data: [] });
    if (path === '/me/permissions') return send(res, 200, { data: [{ installed: 1, public_profile: 1 }] });
    if (path.endsWith('/activities')) return send(res, 200, { success: true });
    return send(res, 404, { error: { code: 803, message: 'unknown path' } });
  });
});

server.listen(0, '127.0.0.1', () => {
  fs.writeFileSync(process.argv[2], `http://127.0.0.1:${server.address().port}\n`);
});
