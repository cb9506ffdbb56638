// Reads per second of one Int32 over Basic256Sha256 SignAndEncrypt and connect times on both
// endpoints: our client, and node-opcua's own client in the same run against the same server.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "opcua/opcua_client.h"
#include "opcua/opcua_node_id_text.h"
#include "opcua/opcua_test_peer.h"

namespace {

// Both pointers are shared by all the benchmarks here and filled in by main before any of them
// runs, so a benchmark can use them without a null check but must not be called earlier. The
// identity is the client's certificate and key, and the server is started from the same one.
TestIdentity* identity = nullptr;
OpcUaTestServer* server = nullptr;

std::unique_ptr<opcua::Client> MakeClient(opcua::MessageSecurityMode mode) {
    opcua::ClientConfig config;
    config.endpoint_url = server->url();
    config.mode = mode;
    config.application_uri = kTestApplicationUri;
    auto client = std::make_unique<opcua::Client>(config);
    // Security is set before the caller connects. In None mode the client gets no certificates at
    // all, so the two modes differ in nothing else.
    if (mode == opcua::MessageSecurityMode::SignAndEncrypt)
        client->SetSecurity(identity->certificate, identity->private_key, server->certificate());
    return client;
}

void BM_OurClientReadInt32SignAndEncrypt(benchmark::State& state) {
    auto client = MakeClient(opcua::MessageSecurityMode::SignAndEncrypt);
    if (opcua::IsBad(client->Connect())) {
        state.SkipWithError("connect failed");
        return;
    }
    // Connecting and parsing the node id stay outside the timed loop, so only the reads on an open
    // session are measured.
    opcua::NodeId node;
    opcua::ParseNodeId("ns=1;s=Demo.Int32", node);
    const std::vector<opcua::ReadValueId> nodes = {{node, opcua::attribute::Value, {}}};
    std::vector<opcua::DataValue> values;
    for (auto _ : state) {
        // The status is tested first, so values is looked at only after a read that worked.
        // Checking the number too keeps a wrong answer from counting as a fast read.
        if (opcua::IsBad(client->Read(nodes, values)) || values[0].value.numbers[0] != -100000) {
            state.SkipWithError("read failed");
            break;
        }
    }
    // kIsRate divides the count by the elapsed time, which UseRealTime makes wall time: 6000 reads
    // in 3 s show as 2000. CPU time would leave out the wait for the server's reply.
    state.counters["reads_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OurClientReadInt32SignAndEncrypt)->MinTime(3.0)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_OurClientConnect(benchmark::State& state, opcua::MessageSecurityMode mode) {
    for (auto _ : state) {
        auto client = MakeClient(mode);
        if (opcua::IsBad(client->Connect())) {
            state.SkipWithError("connect failed");
            break;
        }
        // Destroying the client is kept out of the figure; making it, with its security setup, is
        // timed along with Connect.
        state.PauseTiming();
        client.reset();
        state.ResumeTiming();
    }
}
BENCHMARK_CAPTURE(BM_OurClientConnect, None, opcua::MessageSecurityMode::None)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_OurClientConnect, SignAndEncrypt, opcua::MessageSecurityMode::SignAndEncrypt)
    ->Iterations(20)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// node-opcua's client runs once in its own process; its figures become counters here.
void BM_NodeOpcuaClient(benchmark::State& state) {
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char folder[] = "/tmp/rididod-opcua-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string pki = folder;
    WriteWholeFile(pki + "/client.pem", identity->certificate);
    WriteWholeFile(pki + "/client.key", identity->private_key);
    std::string output;
    for (auto _ : state) {
        PeerProcess node({"/usr/bin/env", "OPCUA_URL=" + server->url(), "OPCUA_CERT=" + pki + "/client.pem",
                          "OPCUA_KEY=" + pki + "/client.key", std::string("OPCUA_APP_URI=") + kTestApplicationUri,
                          "OPCUA_PKI=" + pki + "/pki", "BENCH_MS=3000", "node",
                          std::string(RIDIDOD_SOURCE_DIR) + "/tools/peers/opcua/read_bench.mjs"});
        output = node.readToEnd(60000);
    }
    std::filesystem::remove_all(pki);
    double none_ms = 0, secure_ms = 0, reads = 0, seconds = 0;
    std::istringstream lines(output);
    // Reads a word, then the numbers that belong to it; unknown words are skipped one at a time.
    // "READS 6000 3" ends as 2000 reads per second.
    for (std::string key; lines >> key;) {
        if (key == "CONNECT_NONE_MS")
            lines >> none_ms;
        else if (key == "CONNECT_SECURE_MS")
            lines >> secure_ms;
        else if (key == "READS")
            lines >> reads >> seconds;
    }
    // Seconds stays 0 when no READS figures were parsed, so this catches a failed run and also
    // guards the division below.
    if (seconds <= 0) {
        state.SkipWithError(("node-opcua client gave no figures: " + output).c_str());
        return;
    }
    state.counters["reads_per_s"] = reads / seconds;
    state.counters["connect_none_ms"] = none_ms;
    state.counters["connect_sign_encrypt_ms"] = secure_ms;
}
BENCHMARK(BM_NodeOpcuaClient)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace

// Written out in place of BENCHMARK_MAIN because the identity and the server must exist before the
// benchmarks run and be released after them.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    identity = new TestIdentity(MakeTestIdentity(kTestApplicationUri));
    server = new OpcUaTestServer(*identity);
    if (!server->ready()) {
        std::fprintf(stderr, "node-opcua server did not start (tools/install-peers.sh)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete server;
    delete identity;
    return 0;
}
