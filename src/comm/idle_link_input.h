#pragma once

#include "platform/tcp_socket.h"

namespace hmi {

// Reads away whatever sits on an idle connection before the next request goes out: a late or
// repeated answer, a stray byte, garbage, the rest of a frame. None of it can be the answer to a
// request not yet sent. False when the peer closed its side or the socket failed: the request
// then needs a new connection before it is sent.
bool ReadAwayIdleInput(platform::TcpSocket socket);

}  // namespace hmi
