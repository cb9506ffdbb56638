// node-opcua's own client, measured for comparison with ours against the same server:
// connect time (session included) on the None and the Basic256Sha256 SignAndEncrypt endpoints,
// then reads of one Int32 value for a fixed time over SignAndEncrypt.
// Environment: OPCUA_URL, OPCUA_CERT and OPCUA_KEY (PEM, trusted by the server), OPCUA_APP_URI
// (the URI in that certificate), OPCUA_PKI (a private folder), BENCH_MS (reading time).
// Prints "CONNECT_NONE_MS <ms>", "CONNECT_SECURE_MS <ms>", "READS <count> <seconds>".
import {
    OPCUAClient, OPCUACertificateManager, MessageSecurityMode, SecurityPolicy, AttributeIds
} from "node-opcua";

const url = process.env.OPCUA_URL;
const benchMs = parseInt(process.env.BENCH_MS || "3000", 10);
const clientCertificateManager = new OPCUACertificateManager({
    rootFolder: process.env.OPCUA_PKI,
    automaticallyAcceptUnknownCertificate: true,
});

function makeClient(secure) {
    return OPCUAClient.create({
        applicationName: "rididod-bench",
        applicationUri: process.env.OPCUA_APP_URI,
        certificateFile: process.env.OPCUA_CERT,
        privateKeyFile: process.env.OPCUA_KEY,
        clientCertificateManager,
        endpointMustExist: false,
        securityMode: secure ? MessageSecurityMode.SignAndEncrypt : MessageSecurityMode.None,
        securityPolicy: secure ? SecurityPolicy.Basic256Sha256 : SecurityPolicy.None,
        connectionStrategy: { maxRetry: 0, initialDelay: 100, maxDelay: 200 },
    });
}

async function connect(secure) {
    const client = makeClient(secure);
    const start = process.hrtime.bigint();
    await client.connect(url);
    const session = await client.createSession();
    const ms = Number(process.hrtime.bigint() - start) / 1e6;
    return { client, session, ms };
}

const plain = await connect(false);
console.log(`CONNECT_NONE_MS ${plain.ms.toFixed(2)}`);
await plain.session.close();
await plain.client.disconnect();

const secure = await connect(true);
console.log(`CONNECT_SECURE_MS ${secure.ms.toFixed(2)}`);
const node = { nodeId: "ns=1;s=Demo.Int32", attributeId: AttributeIds.Value };
let reads = 0;
const start = process.hrtime.bigint();
const end = start + BigInt(benchMs) * 1000000n;
while (process.hrtime.bigint() < end) {
    const value = await secure.session.read(node);
    if (value.value.value !== -100000) throw new Error("wrong value");
    ++reads;
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;
console.log(`READS ${reads} ${seconds.toFixed(3)}`);
await secure.session.close();
await secure.client.disconnect();
process.exit(0);
