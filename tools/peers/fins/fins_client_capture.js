// Sends reads and writes with npm omron-fins for comparing request bytes with ours.
// usage: node fins_client_capture.js PORT     (D100 x1, D100 x5, write D200 = 0x1234 0x5678)
const fins = require('omron-fins');
const client = fins.FinsClient(parseInt(process.argv[2], 10), '127.0.0.1', { protocol: 'tcp', timeout: 2000 });
const done = (code) => { client.disconnect(); setTimeout(() => process.exit(code), 50); };
client.on('error', () => done(1));
client.on('timeout', () => done(1));
// The library reports 'open' before it counts itself connected.
client.on('open', () => setImmediate(() => {
  client.read('D100', 1, (e1) => {
    if (e1) return done(1);
    client.read('D100', 5, (e2) => {
      if (e2) return done(1);
      client.write('D200', [0x1234, 0x5678], (e3) => done(e3 ? 1 : 0));
    });
  });
}));
