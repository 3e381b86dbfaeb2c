// The server side of the weekly leaderboards: the integrity check of every new score and the board of
// one mode. The hash recipe and its fixed words come from the server configuration (config.json),
// shared with the game's build; a score whose hash is missing, false or not the one the recipe gives
// is refused.
const crypto = require('crypto');

const config = require('../config.json');

const recipes = {
  hash1: (s, w) => [w[0], s.points, w[1], s.mode, w[2], s.timestamp, w[3], s.uuid],
  hash2: (s, w) => [s.mode, w[4], s.timestamp, w[5], s.points, w[6], s.uuid],
  hash3: (s, w) => [s.uuid, s.points, s.mode, s.timestamp, w[7]],
  hash4: (s, w) => [s.mode, s.uuid, w[8], s.points, s.timestamp, w[9]],
};

function scoreHash(score) {
  const recipe = recipes[config.scoreHash.recipe];
  if (!recipe) return undefined;
  const text = recipe(score, config.scoreHash.words).map(String).join('');
  return crypto.createHash('md5').update(text, 'utf8').digest('hex');
}

const isWhole = (v) => typeof v === 'number' && Number.isSafeInteger(v);
const isText = (v, max) => typeof v === 'string' && v.length > 0 && v.length <= max;

Parse.Cloud.beforeSave('Score', (request) => {
  if (request.master) return;
  if (request.original) throw new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, 'Scores cannot be changed');
  if (!request.user) throw new Parse.Error(Parse.Error.INVALID_SESSION_TOKEN, 'Invalid session token');
  const o = request.object;
  const score = {
    points: o.get('points'),
    mode: o.get('mode'),
    timestamp: o.get('timestamp'),
    uuid: o.get('uuid'),
  };
  if (!isWhole(score.points) || score.points < 0 || !isWhole(score.timestamp) || !isText(score.mode, 16) ||
      !isText(score.uuid, 64)) {
    throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'Score is malformed');
  }
  const hash = o.get('hash');
  if (typeof hash !== 'string' || o.get('hashFunction') !== config.scoreHash.recipe || hash !== scoreHash(score)) {
    throw new Parse.Error(Parse.Error.VALIDATION_ERROR, 'Score hash is wrong');
  }
  o.set('player', request.user.id);
  // Readable by nobody but the master key: the board is served by getLeaderboard only.
  o.setACL(new Parse.ACL());
});

Parse.Cloud.beforeDelete('Score', (request) => {
  if (!request.master) throw new Parse.Error(Parse.Error.OPERATION_FORBIDDEN, 'Scores cannot be deleted');
});

// The week's best score of each player for one mode, highest first, the later one first on equal
// points, at most maxRows rows. The week is the seven days before the asked time (never later than
// now); scores stamped after it still count, so a device clock a little ahead hides nobody.
Parse.Cloud.define('getLeaderboard', async (request) => {
  const { mode, timestamp } = request.params;
  if (!isText(mode, 16)) throw new Parse.Error(Parse.Error.INVALID_QUERY, 'mode is required');
  const now = Math.floor(Date.now() / 1000);
  const end = isWhole(timestamp) ? Math.min(timestamp, now) : now;
  const start = end - config.leaderboard.weekSeconds;
  const maxRows = config.leaderboard.maxRows;

  const rows = [];
  const seen = new Set();
  const page = 500;
  for (let skip = 0; rows.length < maxRows; skip += page) {
    const query = new Parse.Query('Score');
    query.equalTo('mode', mode);
    query.greaterThanOrEqualTo('timestamp', start);
    query.descending(['points', 'timestamp']);
    query.select(['displayName', 'countryCode', 'points', 'mode', 'timestamp', 'uuid', 'player']);
    query.skip(skip);
    query.limit(page);
    const found = await query.find({ useMasterKey: true });
    for (const s of found) {
      const player = s.get('player');
      if (seen.has(player)) continue;
      seen.add(player);
      rows.push({
        displayName: s.get('displayName'),
        countryCode: s.get('countryCode'),
        points: s.get('points'),
        mode: s.get('mode'),
        timestamp: s.get('timestamp'),
        uuid: s.get('uuid'),
      });
      if (rows.length >= maxRows) break;
    }
    if (found.length < page) break;
  }
  return rows;
});
