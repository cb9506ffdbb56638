// A test program of its own for the test of how the programs a test starts end: it starts a shell
// through the peers' helper, or through popen() when its argument is "popen", which starts a second
// program in its turn, prints both process ids on one line and waits to be ended.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "modbus/peer_process.h"

// Keeps what it started until it is ended.
[[noreturn]] void WaitToBeEnded() {
    fflush(stdout);
    for (;;) pause();
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "popen") {
        FILE* shell = popen(MarkedCommand("sleep 600 & echo $$ $!; exec sleep 600").c_str(), "r");
        char line[64] = {};
        if (shell == nullptr || fgets(line, sizeof line, shell) == nullptr) return 1;
        printf("%s", line);
        WaitToBeEnded();
    }
    PeerProcess shell({"/bin/sh", "-c", "sleep 600 & echo $!; exec sleep 600"});
    const std::string second = shell.readLine(10000);
    printf("%d %s\n", shell.pid(), second.c_str());
    WaitToBeEnded();
}
