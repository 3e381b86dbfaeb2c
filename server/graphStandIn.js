// The social network's graph service for development and the tests, on loopback: a small stand-in of
// our own that plays a few social accounts, all friends of each other. `server/backend start` runs it
// beside Parse Server, whose social login checks every token with it. The account a session is for
// is picked by the base address the game is given: http://127.0.0.1:PORT/as/1002 logs in as "1002",
// the bare address as "1001"; the game's calls stay the same (BASE/oauth/access_token, BASE/me, ...).
// Every session gets a fresh token of its account, and a token it did not issue, or one used under
// another account's address, is refused with an error body.
//
// App requests POSTed to friends are kept (in memory, for this run) and served on each recipient's
// GET me/apprequests until the recipient deletes them (DELETE /ID). The backend's token check asks
// the bare address: "me" answers the token's own account.
//   node graphStandIn.js URL_FILE [PORT]   listens on 127.0.0.1:PORT (a free port when 0 or absent)
//                                          and writes its address to URL_FILE; exits with 3 when the
//                                          port is taken
const http = require('http');
const crypto = require('crypto');
const fs = require('fs');

const appId = '100000000000001';
const appName = 'zarnick';
const accounts = new Map(
  [
    { id: '1001', first_name: 'Ann', last_name: 'Lee', gender: 'female', birthday: '07/14/1985' },
    { id: '1002', first_name: 'Ben', last_name: 'Okafor', gender: 'male', birthday: '02/03/1990' },
    { id: '1003', first_name: 'Chiara', last_name: 'Montgomery-Åberg', gender: 'female', birthday: '11/30/1978' },
    { id: '1004', first_name: 'Dev', last_name: 'Patel', gender: 'male', birthday: '05/21/1999' },
    { id: '1005', first_name: 'Eve', last_name: 'Moreau', gender: 'female', birthday: '09/09/1966' },
    { id: '1006', first_name: 'Femi', last_name: 'Adeyemi', gender: 'male', birthday: '12/01/2001' },
  ].map((a) => [a.id, { ...a, name: `${a.first_name} ${a.last_name}` }]),
);
const defaultAccount = '1001';
const maxKeptRequests = 1000;

const tokens = new Map(); // token -> account id
const requests = []; // {id, from, to, message, data, created_time}
let nextRequest = 5000;
let nextPost = 1;

function send(res, status, body) {
  res.writeHead(status, { 'Content-Type': 'application/json' });
  res.end(JSON.stringify(body));
}

function refuse(res, code, message) {
  send(res, 400, { error: { code, message, type: 'OAuthException' } });
}

function person(id) {
  return { id, name: accounts.get(id).name };
}

function friendsOf(id) {
  return [...accounts.keys()].filter((other) => other !== id).map(person);
}

const server = http.createServer((req, res) => {
  let body = '';
  req.on('data', (chunk) => {
    body += chunk;
    if (body.length > 65536) req.destroy();
  });
  req.on('end', () => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const form = new URLSearchParams(body);
    const param = (key) => url.searchParams.get(key) ?? form.get(key);
    let path = url.pathname.replace(/\/+$/, '');
    let account = defaultAccount;
    let chosen = false;
    const prefix = path.match(/^\/as\/([^/]+)(\/.*)?$/);
    if (prefix) {
      if (!accounts.has(prefix[1])) return send(res, 404, { error: { code: 803, message: 'unknown account' } });
      account = prefix[1];
      chosen = true;
      path = prefix[2] || '';
    }
    if (path === '/oauth/access_token') {
      if (url.searchParams.get('client_id') !== appId) return refuse(res, 101, 'unknown app');
      const token = crypto.randomBytes(24).toString('hex');
      tokens.set(token, account);
      return send(res, 200, { access_token: token, expires_at: Math.floor(Date.now() / 1000) + 3600 });
    }
    const owner = tokens.get(param('access_token'));
    if (owner === undefined || (chosen && owner !== account)) {
      return refuse(res, 190, 'Invalid OAuth access token');
    }
    const me = owner;
    const method = req.method;
    if (path === '/me' && method === 'GET') return send(res, 200, accounts.get(me));
    if (path === '/app' && method === 'GET') return send(res, 200, { id: appId, name: appName });
    if (path === '/me/friends' && method === 'GET') return send(res, 200, { data: friendsOf(me) });
    if (path === '/me/permissions' && method === 'GET') {
      return send(res, 200, { data: [{ installed: 1, public_profile: 1 }] });
    }
    if (path === '/me/feed' && method === 'POST') {
      if (!param('description') && !param('message')) return refuse(res, 100, 'nothing to post');
      return send(res, 200, { id: `${me}_${nextPost++}` });
    }
    if (path === '/me/apprequests' && method === 'GET') {
      const mine = requests.filter((r) => r.to.id === me);
      return send(res, 200, {
        data: mine.map((r) => ({ ...r, application: { id: appId, name: appName } })),
      });
    }
    if (path === '/me/apprequests' && method === 'POST') {
      const to = (param('to') || '').split(',').filter((id) => id !== '');
      if (to.length === 0) return refuse(res, 100, 'a request needs at least one recipient');
      const friends = new Set(friendsOf(me).map((f) => f.id));
      const stranger = to.find((id) => !friends.has(id));
      if (stranger !== undefined) return refuse(res, 100, `${stranger} is not a friend`);
      if (requests.length + to.length > maxKeptRequests) return refuse(res, 4, 'too many requests');
      const request = String(nextRequest++);
      const created = new Date().toISOString().replace(/\.\d+Z$/, '+0000');
      for (const id of to) {
        requests.push({
          id: `${request}_${id}`,
          from: person(me),
          to: person(id),
          message: param('message') || '',
          data: param('data') ?? undefined,
          created_time: created,
        });
      }
      return send(res, 200, { request, to });
    }
    const single = path.match(/^\/(\d+_\d+)$/);
    if (single && method === 'DELETE') {
      const at = requests.findIndex((r) => r.id === single[1] && r.to.id === me);
      if (at < 0) return refuse(res, 100, 'no such request for this account');
      requests.splice(at, 1);
      return send(res, 200, { success: true });
    }
    if (path.endsWith('/activities') && method === 'POST') return send(res, 200, { success: true });
    return send(res, 404, { error: { code: 803, message: 'unknown path' } });
  });
});

server.on('error', (err) => {
  console.error(`graph stand-in: ${err.message}`);
  process.exit(err.code === 'EADDRINUSE' ? 3 : 1);
});
server.listen(Number(process.argv[3] || 0), '127.0.0.1', () => {
  // Whole or not at all: the backend script reads it as soon as it is there.
  fs.writeFileSync(`${process.argv[2]}.tmp`, `http://127.0.0.1:${server.address().port}\n`);
  fs.renameSync(`${process.argv[2]}.tmp`, process.argv[2]);
});
