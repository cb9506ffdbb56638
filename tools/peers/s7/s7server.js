// S7 test server on node-snap7's S7Server, bound to 127.0.0.1 only.
// usage: node s7server.js PORT      prints "READY <port>" once it serves; exits 2 when it cannot bind.
// DB1 (256 bytes): INT@0=1234, INT@2=-2, DINT@4=100000, REAL@8=3.5, byte 12 = 0b00000101.
// DB2 (64 bytes of zeros), DB3 (65535 bytes, the most the server takes; byte 65534 = 0x80), MK (256 bytes, MB0 = 0x55),
// PE and PA (64 bytes each; PE byte 0 = 0xA5). Stops on SIGTERM.
const snap7 = require('node-snap7');
const port = parseInt(process.argv[2], 10);
const server = new snap7.S7Server();

const db1 = Buffer.alloc(256);
db1.writeInt16BE(1234, 0); db1.writeInt16BE(-2, 2); db1.writeInt32BE(100000, 4); db1.writeFloatBE(3.5, 8);
db1[12] = 0b00000101;
const db3 = Buffer.alloc(65535);
db3[65534] = 0x80;
const mk = Buffer.alloc(256); mk[0] = 0x55;
const pe = Buffer.alloc(64); pe[0] = 0xA5;

server.SetParam(server.LocalPort, port);
server.RegisterArea(server.srvAreaDB, 1, db1);
server.RegisterArea(server.srvAreaDB, 2, Buffer.alloc(64));
server.RegisterArea(server.srvAreaDB, 3, db3);
server.RegisterArea(server.srvAreaMK, mk);
server.RegisterArea(server.srvAreaPE, pe);
server.RegisterArea(server.srvAreaPA, Buffer.alloc(64));
if (server.StartTo('127.0.0.1') === false) process.exit(2);
console.log(`READY ${port}`);

process.on('SIGTERM', () => { server.Stop(); process.exit(0); });
setInterval(() => {}, 1 << 30);
