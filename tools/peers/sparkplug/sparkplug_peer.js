// A plant host's view of the broker, through the field's own Sparkplug B decoder:
//   node sparkplug_peer.js decode                  hex payloads on stdin, one JSON line each
//   node sparkplug_peer.js encode                  JSON payloads on stdin, one hex line each
//   node sparkplug_peer.js subscribe URL [CA]      every spBv1.0 message as a JSON line
//   node sparkplug_peer.js command URL TOPIC JSON  publishes one command payload and ends
'use strict';
const fs = require('fs');
const path = require('path');
const modules = path.join(__dirname, '..', 'node_modules');
const sparkplug = require(path.join(modules, 'sparkplug-payload')).get('spBv1.0');

// 64-bit values come back as Long objects: printed as decimal text.
function plain(key, value) {
  if (value && typeof value === 'object' && 'low' in value && 'high' in value && 'unsigned' in value) {
    return require(path.join(modules, 'long')).fromValue(value).toString();
  }
  if (value instanceof Uint8Array) return Buffer.from(value).toString('hex');
  return value;
}

function print(object) { process.stdout.write(JSON.stringify(object, plain) + '\n'); }

function eachInputLine(handle) {
  let input = '';
  process.stdin.on('data', (chunk) => { input += chunk; });
  process.stdin.on('end', () => { for (const line of input.split('\n').filter((l) => l.trim())) handle(line.trim()); });
}

const [mode, url, third, fourth] = process.argv.slice(2);
if (mode === 'decode') {
  eachInputLine((line) => {
    try { print(sparkplug.decodePayload(Buffer.from(line, 'hex'))); }
    catch (error) { print({ error: String(error) }); }
  });
} else if (mode === 'encode') {
  eachInputLine((line) => { process.stdout.write(Buffer.from(sparkplug.encodePayload(JSON.parse(line))).toString('hex') + '\n'); });
} else {
  const mqtt = require(path.join(modules, 'mqtt'));
  // A host's session outlives its connection: what the broker kept for it meanwhile is delivered.
  const options = { reconnectPeriod: 200, connectTimeout: 5000 };
  if (mode === 'subscribe') Object.assign(options, { clientId: 'plant-host-' + process.pid, clean: false });
  if (mode === 'subscribe' && third) { options.ca = fs.readFileSync(third); options.rejectUnauthorized = true; }
  const client = mqtt.connect(url, options);
  client.on('error', (error) => { process.stderr.write(String(error) + '\n'); });
  if (mode === 'subscribe') {
    client.on('connect', () => {
      client.subscribe('spBv1.0/#', { qos: 1 }, () => print({ subscribed: true }));
    });
    client.on('message', (topic, payload, packet) => {
      let decoded;
      try { decoded = sparkplug.decodePayload(payload); } catch (error) { decoded = { error: String(error) }; }
      print({ topic, dup: packet.dup, payload: decoded });
    });
  } else if (mode === 'command') {
    client.on('connect', () => {
      const payload = sparkplug.encodePayload(JSON.parse(fourth));
      client.publish(third, Buffer.from(payload), { qos: 1 }, () => { client.end(); });
    });
  }
}
