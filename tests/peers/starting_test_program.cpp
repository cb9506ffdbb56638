// A test program of its own for the test of how the programs a test starts end: it starts a shell
// through the peers' helper, which starts a second program in its turn, prints both process ids
// on one line and waits to be ended.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "modbus/peer_process.h"

int main() {
    PeerProcess shell({"/bin/sh", "-c", "sleep 600 & echo $!; exec sleep 600"});
    const std::string second = shell.readLine(10000);
    printf("%d %s\n", shell.pid(), second.c_str());
    fflush(stdout);
    for (;;) pause();
}
