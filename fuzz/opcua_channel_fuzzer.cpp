// libFuzzer target over the OPC UA client's whole receiving side on an unsecured channel: a
// loopback server answers the client's Hello with the input bytes, whatever they are, while the
// client connects, reads, browses and writes. Transport limits, chunk assembly, sequence and
// request checks and every response decoder meet the bytes as they would from a network.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "opcua/opcua_client.h"
#include "opcua/opcua_node_id_text.h"

namespace {

int Listener(int& port) {
    const int handle = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(handle, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(handle, 4) != 0 ||
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        __builtin_trap();
    port = ntohs(address.sin_port);
    return handle;
}

// Sends the input as the server's whole side of the conversation, then reads until the client
// hangs up.
void Serve(int listener, const std::uint8_t* data, std::size_t size) {
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    while (size > 0) {
        const ssize_t sent = send(connection, data, size, MSG_NOSIGNAL);
        if (sent <= 0) break;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    shutdown(connection, SHUT_WR);
    char sink[4096];
    pollfd fd{connection, POLLIN, 0};
    while (poll(&fd, 1, 2000) > 0 && recv(connection, sink, sizeof sink, 0) > 0) {
    }
    close(connection);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int port = 0;
    static const int listener = Listener(port);
    std::thread server(Serve, listener, data, size);
    {
        opcua::ClientConfig config;
        config.endpoint_url = "opc.tcp://127.0.0.1:" + std::to_string(port);
        config.timeout_ms = 2000;
        config.buffer_size = 8192;
        opcua::Client client(config);
        if (client.Connect() == opcua::status::Good) {
            opcua::NodeId node;
            opcua::ParseNodeId("ns=1;s=Demo.Int16Array", node);
            std::vector<opcua::DataValue> values;
            client.Read({{node, opcua::attribute::Value, "1"}, {node, opcua::attribute::DataType, {}}}, values);
            opcua::BrowseResult browsed;
            client.Browse(opcua::NodeId::Numeric(85), 500, browsed);
            opcua::StatusCode written = opcua::status::Good;
            client.Write(node, {}, opcua::Variant::Scalar(opcua::BuiltinType::Int16, 1), written);
        }
    }
    server.join();
    return 0;
}
