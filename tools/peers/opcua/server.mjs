// OPC UA test server on node-opcua, listening on 127.0.0.1 only. Prints "READY <port>" once it serves.
// Environment: OPCUA_PORT (0 = any free port), OPCUA_PKI (certificate folder; the server makes its own
// certificate in own/certs on first start), OPCUA_USER / OPCUA_PASS (the one user-name login),
// OPCUA_TOKEN_LIFETIME_MS (longest secure-channel token lifetime granted), OPCUA_SESSION_LIFETIME_MS
// (when set, the server closes each session that long after making it, as a server that drops
// sessions on its own), OPCUA_USER_TOKEN_POLICY_NONE=1 (every endpoint offers its user-name login
// with token policy None: the password in clear, left to the channel's encryption if any).
// A Read, Write or Browse naming the node ns=1;s=ServiceFault.<status code in hex> is answered with a
// ServiceFault of that code over the kept channel, as a server answers that no longer serves the
// session or channel, or is going down; every other node is served as before.
// ns=1;s=Link.Int32 stands for a value the server takes from a device of its own: its reads carry
// the status of that link, and a write while the link is bad is answered with that status.
// Writing a status code to ns=1;s=Link.Status (UInt32, 0 = Good) sets the link's status.
// Client certificates must be in $OPCUA_PKI/trusted/certs: unknown ones are refused.
// Stop: SIGTERM.
import {
    OPCUAServer, OPCUACertificateManager, SecurityPolicy, MessageSecurityMode, UserTokenType,
    Variant, VariantArrayType, DataType, DataValue, StatusCodes, ServiceFault, getStatusCodeFromCode
} from "node-opcua";

const pkiRoot = process.env.OPCUA_PKI;
const user = process.env.OPCUA_USER || "user1";
const pass = process.env.OPCUA_PASS || "password1";
const tokenLifetime = parseInt(process.env.OPCUA_TOKEN_LIFETIME_MS || "600000", 10);
const sessionLifetime = parseInt(process.env.OPCUA_SESSION_LIFETIME_MS || "0", 10);

const serverCertificateManager = new OPCUACertificateManager({
    rootFolder: pkiRoot,
    automaticallyAcceptUnknownCertificate: false,
});
const userCertificateManager = new OPCUACertificateManager({
    rootFolder: pkiRoot + "/user",
    automaticallyAcceptUnknownCertificate: false,
});

const server = new OPCUAServer({
    host: "127.0.0.1",
    hostname: "127.0.0.1",
    alternateHostname: ["localhost", "127.0.0.1"],
    port: parseInt(process.env.OPCUA_PORT || "0", 10),
    resourcePath: "",
    securityPolicies: [SecurityPolicy.None, SecurityPolicy.Basic256Sha256],
    securityModes: [MessageSecurityMode.None, MessageSecurityMode.SignAndEncrypt],
    allowAnonymous: true,
    userManager: { isValidUser: (u, p) => u === user && p === pass },
    serverCertificateManager,
    userCertificateManager,
    disableDiscovery: true,
    defaultSecureTokenLifetime: tokenLifetime,
    buildInfo: { productName: "rididod-test-peer", softwareVersion: "1.0" },
});

await server.initialize();
const addressSpace = server.engine.addressSpace;
const ns = addressSpace.getOwnNamespace();
const folder = ns.addFolder(addressSpace.rootFolder.objects, { browseName: "Demo", nodeId: "s=Demo" });

function addVariable(name, dataType, value, options = {}) {
    const v = ns.addVariable({
        organizedBy: options.parent ?? folder,
        browseName: name,
        nodeId: `s=${options.prefix ?? "Demo."}${name}`,
        dataType,
        valueRank: options.array ? 1 : -1,
        accessLevel: options.readOnly ? "CurrentRead" : "CurrentRead | CurrentWrite",
        userAccessLevel: options.readOnly ? "CurrentRead" : "CurrentRead | CurrentWrite",
    });
    const arrayType = options.array ? VariantArrayType.Array : VariantArrayType.Scalar;
    v.setValueFromSource(new Variant({ dataType, arrayType, value }), StatusCodes.Good);
    return v;
}

addVariable("Boolean", DataType.Boolean, true);
addVariable("Int16", DataType.Int16, -1234);
addVariable("UInt16", DataType.UInt16, 65000);
addVariable("Int32", DataType.Int32, -100000);
addVariable("UInt32", DataType.UInt32, 4000000000);
addVariable("Float", DataType.Float, 3.5);
addVariable("Double", DataType.Double, 2.718281828);
addVariable("String", DataType.String, "hello");
addVariable("String4096", DataType.String, "a".repeat(4096));
addVariable("String4097", DataType.String, "b".repeat(4097));
addVariable("Int16Array", DataType.Int16, new Int16Array([10, 11, 12, 13, 14]), { array: true });
addVariable("ReadOnly", DataType.Int32, 7, { readOnly: true });

const many = ns.addFolder(addressSpace.rootFolder.objects, { browseName: "Many", nodeId: "s=Many" });
for (let i = 0; i < 600; ++i)
    addVariable(`Item${String(i).padStart(3, "0")}`, DataType.Int32, i, { parent: many, prefix: "Many." });

// Three registers of their own for the link table's lane.
const lane = ns.addFolder(addressSpace.rootFolder.objects, { browseName: "Lane", nodeId: "s=Lane" });
for (const name of ["U1", "U2", "U3"]) addVariable(name, DataType.UInt16, 0, { parent: lane, prefix: "Lane." });

const link = ns.addFolder(addressSpace.rootFolder.objects, { browseName: "Link", nodeId: "s=Link" });
let linkStatus = StatusCodes.Good;
let linkValue = 42;
const readWrite = {
    accessLevel: "CurrentRead | CurrentWrite", userAccessLevel: "CurrentRead | CurrentWrite", minimumSamplingInterval: 100,
};
ns.addVariable({
    organizedBy: link, browseName: "Status", nodeId: "s=Link.Status", dataType: DataType.UInt32, ...readWrite,
    value: {
        get: () => new Variant({ dataType: DataType.UInt32, value: linkStatus.value }),
        set: (variant) => { linkStatus = getStatusCodeFromCode(variant.value); return StatusCodes.Good; },
    },
});
ns.addVariable({
    organizedBy: link, browseName: "Int32", nodeId: "s=Link.Int32", dataType: DataType.Int32, ...readWrite,
    value: {
        timestamped_get: () => new DataValue({
            value: new Variant({ dataType: DataType.Int32, value: linkValue }), statusCode: linkStatus,
            sourceTimestamp: new Date(), serverTimestamp: new Date(),
        }),
        set: (variant) => {
            if (linkStatus !== StatusCodes.Good) return linkStatus;
            linkValue = variant.value;
            return StatusCodes.Good;
        },
    },
});

if (sessionLifetime > 0) {
    server.on("create_session", (session) => {
        setTimeout(() => {
            if (server.engine.getSession(session.authenticationToken))
                server.engine.closeSession(session.authenticationToken, true, "Terminated");
        }, sessionLifetime).unref();
    });
}

const faultPrefix = "ServiceFault.";
function faultAsked(items) {
    for (const item of items ?? []) {
        const id = item.nodeId;
        if (id.namespace === 1 && typeof id.value === "string" && id.value.startsWith(faultPrefix))
            return parseInt(id.value.slice(faultPrefix.length), 16);
    }
    return undefined;
}
for (const [handler, items] of [
    ["_on_ReadRequest", "nodesToRead"], ["_on_WriteRequest", "nodesToWrite"], ["_on_BrowseRequest", "nodesToBrowse"],
]) {
    const serve = server[handler].bind(server);
    server[handler] = (message, channel) => {
        const code = faultAsked(message.request[items]);
        if (code === undefined) return serve(message, channel);
        const fault = new ServiceFault({ responseHeader: { serviceResult: getStatusCodeFromCode(code) } });
        channel.send_response("MSG", fault, message);
    };
}

await server.start();
if (process.env.OPCUA_USER_TOKEN_POLICY_NONE === "1") {
    for (const endpoint of server.endpoints)
        for (const description of endpoint.endpointDescriptions())
            for (const token of description.userIdentityTokens)
                if (token.tokenType === UserTokenType.UserName) token.securityPolicyUri = SecurityPolicy.None;
}
console.log(`READY ${server.endpoints[0].port}`);

let stopping = false;
async function stop() {
    if (stopping) return;
    stopping = true;
    await server.shutdown(0);
    process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
// A test that dies without stopping its server leaves it to init: then it stops by itself.
const parent = process.ppid;
setInterval(() => { if (process.ppid !== parent) stop(); }, 500).unref();
