// The classes the game uses and who may do what with them. Parse Server applies this at every start
// (defined schemas): fields and indexes are created, class-level permissions are set, and clients may
// neither create classes nor add fields.
//
// Score: a logged-in player may create one (the trigger in cloud/main.js checks it and stamps the
// player); nobody but the master key finds, gets, updates or deletes scores, so the board is read
// only through the cloud function getLeaderboard.
// _User: nobody lists users; a player reads and writes only its own record (private users, the
// default of this server), and the synced progress fields are hidden from every other reader.

const syncedFields = ['progress_full', 'progress_summary', 'dares'];

const masterOnly = {};

module.exports = {
  definitions: [
    {
      className: '_User',
      fields: Object.fromEntries(syncedFields.map((name) => [name, { type: 'String' }])),
      classLevelPermissions: {
        find: masterOnly,
        count: masterOnly,
        get: { requiresAuthentication: true },
        create: { '*': true },
        update: { requiresAuthentication: true },
        delete: { requiresAuthentication: true },
        addField: masterOnly,
        protectedFields: { '*': syncedFields },
      },
    },
    {
      className: 'Score',
      fields: {
        displayName: { type: 'String' },
        countryCode: { type: 'String' },
        points: { type: 'Number' },
        mode: { type: 'String' },
        timestamp: { type: 'Number' },
        hash: { type: 'String' },
        hashFunction: { type: 'String' },
        version: { type: 'String' },
        uuid: { type: 'String' },
        player: { type: 'String' },
      },
      indexes: {
        // getLeaderboard: one mode, the week's scores, best first.
        modeTimestampPoints: { mode: 1, timestamp: -1, points: -1 },
      },
      classLevelPermissions: {
        find: masterOnly,
        count: masterOnly,
        get: masterOnly,
        create: { requiresAuthentication: true },
        update: masterOnly,
        delete: masterOnly,
        addField: masterOnly,
        protectedFields: {},
      },
    },
  ],
  lockSchemas: true,
  strict: true,
  deleteExtraFields: false,
  recreateModifiedFields: false,
};
