// Starts one Parse Server process for the game on loopback. Settings come from config.json; the
// port and the database come from the environment (the backend script sets them):
//   ZARNICK_BACKEND_PORT   the HTTP port (127.0.0.1)
//   ZARNICK_DATABASE_URI   postgres://user@127.0.0.1:port/db
//   ZARNICK_SOCIAL_GRAPH_URL  the social network's graph service the social login checks tokens
//                             with (optional; config.json "social" "graphURL" otherwise)
const path = require('path');

const [major, minor] = process.versions.node.split('.').map(Number);
if (major < 20 || (major === 20 && minor < 19)) {
  console.error(`zarnick backend: Parse Server 9 needs node 20.19 or later; this is node ${process.versions.node}.`);
  process.exit(2);
}

const { ParseServer } = require('parse-server');
const config = require('./config.json');
const schema = require('./schema.js');

const port = Number(process.env.ZARNICK_BACKEND_PORT || 1337);
const databaseURI = process.env.ZARNICK_DATABASE_URI;
if (!databaseURI) {
  console.error('zarnick backend: ZARNICK_DATABASE_URI is not set');
  process.exit(2);
}
const serverURL = `http://127.0.0.1:${port}${config.mountPath}`;

ParseServer.startApp({
  appId: config.appId,
  restAPIKey: config.restAPIKey,
  masterKey: config.masterKey,
  masterKeyIps: ['127.0.0.1', '::1'],
  databaseURI,
  cloud: path.join(__dirname, 'cloud', 'main.js'),
  serverURL,
  publicServerURL: serverURL,
  mountPath: config.mountPath,
  host: '127.0.0.1',
  port,
  // A query made inside cloud code fails with direct access on PostgreSQL; go through HTTP.
  directAccess: false,
  allowClientClassCreation: false,
  enforcePrivateUsers: true,
  enableAnonymousUsers: true,
  // The social login takes no token unchecked: our adapter asks the graph service about each one.
  auth: {
    facebook: {
      module: path.join(__dirname, 'auth', 'socialGraph.js'),
      graphURL: process.env.ZARNICK_SOCIAL_GRAPH_URL || config.social.graphURL,
      appIds: config.social.appIds,
    },
  },
  schema,
  logLevel: process.env.ZARNICK_BACKEND_LOG_LEVEL || 'warn',
  logsFolder: process.env.ZARNICK_BACKEND_LOGS || path.join(__dirname, '.state', 'logs'),
  verbose: false,
  // The backend script checks the health address itself; a check here could reach whoever holds a
  // taken port.
  verifyServerUrl: false,
}).then((parseServer) => {
  // The port comes free from the script a moment before this process binds it, and another process
  // can take it in between. Express hands a failed listen to the same callback as a good one, so ask
  // the socket: exit with the code the script takes as "try another port".
  if (!parseServer || !parseServer.server || !parseServer.server.listening) {
    console.error(`zarnick backend: port ${port} is taken`);
    process.exit(3);
  }
  console.log(`zarnick backend: serving ${serverURL}`);
}).catch((err) => {
  console.error(`zarnick backend: failed to start: ${err && err.message ? err.message : err}`);
  process.exit(1);
});
