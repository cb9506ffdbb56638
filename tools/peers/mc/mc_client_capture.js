// Sends reads and a write with npm mcprotocol (3E binary frames) for comparing request bytes with ours.
// usage: node mc_client_capture.js PORT     (read D100 as one word, then write D200 = 4660)
const MC = require('mcprotocol');
const conn = new MC();
const done = (code) => { conn.dropConnection(); setTimeout(() => process.exit(code), 50); };
setTimeout(() => done(1), 8000);
conn.initiateConnection({ port: parseInt(process.argv[2], 10), host: '127.0.0.1', ascii: false, frame: '3E' }, (err) => {
  if (err !== undefined) return done(1);
  conn.setTranslationCB((tag) => tag);
  conn.addItems(['D100']);
  conn.readAllItems((bad) => {
    if (bad) return done(1);
    conn.writeItems('D200', 4660, () => done(0));  // its own verdict on the reply does not matter here
  });
});
