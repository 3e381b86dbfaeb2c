// The social login's check: a client's auth data is taken only when the social network's graph
// service, asked with the client's token, answers that the token belongs to the same account id and
// was issued to the game's application. The service's base address is the development build's
// (config.json "socialGraphURL", or ZARNICK_SOCIAL_GRAPH_URL); nothing the client sends picks it.
const Parse = require('parse/node').Parse;

const timeoutMs = 5000;

function refuse(message) {
  return new Parse.Error(Parse.Error.OBJECT_NOT_FOUND, message);
}

async function graph(options, path, token) {
  if (typeof token !== 'string' || token === '') {
    throw refuse('the social login needs an access token');
  }
  const base = String(options.graphURL || '').replace(/\/+$/, '');
  if (!/^https?:\/\//.test(base)) {
    throw refuse('the social login has no graph service configured');
  }
  let reply;
  try {
    reply = await fetch(`${base}/${path}?access_token=${encodeURIComponent(token)}`, {
      signal: AbortSignal.timeout(timeoutMs),
    });
  } catch (err) {
    throw refuse('the social network could not be asked about the token');
  }
  let body;
  try {
    body = await reply.json();
  } catch (err) {
    throw refuse('the social network answered something that is not JSON');
  }
  if (!reply.ok || !body || typeof body !== 'object' || body.error) {
    throw refuse('the social network refused the token');
  }
  return body;
}

async function validateAuthData(authData, options) {
  const me = await graph(options, 'me', authData && authData.access_token);
  if (typeof me.id !== 'string' || me.id === '' || me.id !== String(authData.id)) {
    throw refuse('the token belongs to another account');
  }
}

async function validateAppId(appIds, authData, options) {
  if (!Array.isArray(appIds) || appIds.length === 0) {
    throw refuse('the social login has no application ids configured');
  }
  const app = await graph(options, 'app', authData && authData.access_token);
  if (!appIds.includes(String(app.id))) {
    throw refuse('the token was issued to another application');
  }
}

module.exports = { validateAuthData, validateAppId };
