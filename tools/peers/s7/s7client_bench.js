// Reads DB1.DBW0 with node-snap7's own S7Client for a while and prints "READS_PER_SECOND <n>".
// usage: node s7client_bench.js PORT SECONDS     (rack 0, slot 2)
const snap7 = require('node-snap7');
const client = new snap7.S7Client();
client.SetParam(client.RemotePort, parseInt(process.argv[2], 10));
if (!client.ConnectTo('127.0.0.1', 0, 2)) { console.log('CONNECT FAILED', client.ErrorText(client.LastError())); process.exit(1); }
const seconds = parseFloat(process.argv[3] || '2');
let reads = 0;
const start = process.hrtime.bigint();
const end = start + BigInt(Math.round(seconds * 1e9));
while (process.hrtime.bigint() < end) {
  const bytes = client.DBRead(1, 0, 2);
  if (bytes === false || bytes.readInt16BE(0) !== 1234) { console.log('READ FAILED'); process.exit(1); }
  ++reads;
}
const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`READS_PER_SECOND ${(reads / elapsed).toFixed(0)}`);
client.Disconnect();
