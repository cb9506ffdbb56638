/* Modbus TCP servers on 127.0.0.1 built on libmodbus, the benchmarks' peer. One process serves
 * every port with epoll, so a thousand servers cost one process. Holding register i holds
 * 1000 + i on every port; all ports share one register and coil table.
 *
 *   libmodbus_server [--ports N] [--threads T] [--toggle-coils K --toggle-ms P --toggle-log FILE]
 *
 * It listens on N ephemeral ports (1 by default), prints "READY <port> <port> ..." and serves
 * until killed, port p by thread p % T (one thread by default). With --toggle-coils, SIGUSR1 starts toggling
 * coils 1..K: every P/10 ms one tenth of them (coil k belongs to group k % 10) flips, so that each coil flips every P
 * ms. Each flip is written to FILE as "<group> <value> <CLOCK_REALTIME ms> <requests answered so far>" before it is
 * served; SIGUSR2 stops the toggling and writes "STOP". */
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

enum { kGroups = 10, kMaxEvents = 256 };

struct Options {
    int ports;
    int threads;
    int toggle_coils;
    int toggle_ms;
    const char* toggle_log;
};

static int parse_options(int argc, char** argv, struct Options* options) {
    options->ports = 1;
    options->threads = 1;
    options->toggle_coils = 0;
    options->toggle_ms = 1000;
    options->toggle_log = NULL;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--ports") == 0)
            options->ports = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--threads") == 0)
            options->threads = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--toggle-coils") == 0)
            options->toggle_coils = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--toggle-ms") == 0)
            options->toggle_ms = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--toggle-log") == 0)
            options->toggle_log = argv[i + 1];
        else
            return 0;
    }
    return options->ports >= 1 && options->threads >= 1 && options->toggle_coils >= 0 && options->toggle_coils < 1000 &&
           options->toggle_ms >= kGroups && (options->toggle_coils == 0 || options->toggle_log != NULL);
}

/* Each listener and client socket needs a descriptor; a thousand ports pass the usual soft
 * limit of 1024. */
static void raise_descriptor_limit(void) {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

static int listen_on_ephemeral_port(void) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    struct sockaddr_in address;
    memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, (struct sockaddr*)&address, sizeof address) != 0 || listen(fd, 16) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static int port_of(int fd) {
    struct sockaddr_in address;
    socklen_t length = sizeof address;
    getsockname(fd, (struct sockaddr*)&address, &length);
    return ntohs(address.sin_port);
}

static long long realtime_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* Every request answered on any port, for the benchmark's transaction rate. */
static uint64_t answered;

/* The bytes a client has sent that do not yet make a whole request. */
struct Client {
    uint8_t bytes[MODBUS_TCP_MAX_ADU_LENGTH];
    int length;
};

struct Clients {
    struct Client** by_fd;
    int count;
};

static struct Client* client_of(struct Clients* clients, int fd) {
    if (fd >= clients->count) {
        const int count = fd * 2 + 64;
        struct Client** grown = realloc(clients->by_fd, sizeof *grown * (size_t)count);
        if (grown == NULL) return NULL;
        memset(grown + clients->count, 0, sizeof *grown * (size_t)(count - clients->count));
        clients->by_fd = grown;
        clients->count = count;
    }
    if (clients->by_fd[fd] == NULL) clients->by_fd[fd] = calloc(1, sizeof(struct Client));
    return clients->by_fd[fd];
}

/* Reads what the client sent and answers every whole request in it. libmodbus's own receive
 * waits with select(), which cannot watch descriptors above 1023, so the requests are framed
 * here by their MBAP length and only the reply goes through libmodbus. False when the client
 * has gone or sent a frame no server could answer; its buffer is then emptied. */
static int serve_client(modbus_t* context, modbus_mapping_t* mapping, struct Clients* clients, int fd) {
    struct Client* client = client_of(clients, fd);
    if (client == NULL) return 0;
    const ssize_t received = recv(fd, client->bytes + client->length, sizeof client->bytes - (size_t)client->length, 0);
    if (received <= 0) {
        client->length = 0;
        return received < 0 && errno == EINTR;
    }
    client->length += (int)received;
    modbus_set_socket(context, fd);
    while (client->length >= 7) {
        const int frame = 6 + ((client->bytes[4] << 8) | client->bytes[5]);
        if (frame < 8 || frame > MODBUS_TCP_MAX_ADU_LENGTH) {
            client->length = 0;
            return 0;
        }
        if (client->length < frame) break;
        modbus_reply(context, client->bytes, frame, mapping);
        __atomic_add_fetch(&answered, 1, __ATOMIC_RELAXED);
        client->length -= frame;
        memmove(client->bytes, client->bytes + frame, (size_t)client->length);
    }
    return 1;
}

/* Epoll data: listeners and clients carry their descriptor; the timer and signals these marks. */
enum { kTimerMark = -1, kSignalMark = -2 };

static int watch(int epoll, int fd, int mark) {
    struct epoll_event event;
    memset(&event, 0, sizeof event);
    event.events = EPOLLIN;
    event.data.u64 = ((uint64_t)(uint32_t)mark << 32) | (uint32_t)fd;
    return epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
}

/* The coil flips: driven by a timer that SIGUSR1 starts and SIGUSR2 stops. */
struct Toggler {
    int timer;
    int coils;
    int period_ms;
    int flips;
    FILE* log;
};

static void on_timer(struct Toggler* toggler, modbus_mapping_t* mapping) {
    uint64_t expirations = 0;
    if (read(toggler->timer, &expirations, sizeof expirations) != sizeof expirations) return;
    /* A late wake-up flips every group it missed, in order, so no flip is skipped. */
    for (uint64_t x = 0; x < expirations; ++x, ++toggler->flips) {
        const int group = toggler->flips % kGroups;
        const int value = (toggler->flips / kGroups) % 2 == 0;
        fprintf(toggler->log, "%d %d %lld %llu\n", group, value, realtime_ms(),
                (unsigned long long)__atomic_load_n(&answered, __ATOMIC_RELAXED));
        for (int coil = 1; coil <= toggler->coils; ++coil)
            if (coil % kGroups == group) __atomic_store_n(&mapping->tab_bits[coil], (uint8_t)value, __ATOMIC_RELAXED);
    }
    fflush(toggler->log);
}

static void on_signal(struct Toggler* toggler, int signal_fd) {
    struct signalfd_siginfo signal_info;
    if (read(signal_fd, &signal_info, sizeof signal_info) != sizeof signal_info) return;
    const long step_ns = (long)toggler->period_ms * 1000000L / kGroups;
    struct itimerspec period;
    memset(&period, 0, sizeof period);
    if (signal_info.ssi_signo == SIGUSR1) {
        period.it_interval.tv_sec = step_ns / 1000000000L;
        period.it_interval.tv_nsec = step_ns % 1000000000L;
        period.it_value = period.it_interval;
    } else {
        fprintf(toggler->log, "STOP\n");
        fflush(toggler->log);
    }
    timerfd_settime(toggler->timer, 0, &period, NULL);
}

/* One serving thread: its own epoll set, libmodbus context and client buffers. */
struct Server {
    int epoll;
    modbus_t* context;
    modbus_mapping_t* mapping;
    struct Toggler* toggler; /* the flipping thread's only */
    struct Clients clients;
};

static void* serve(void* argument) {
    struct Server* server = argument;
    struct epoll_event events[kMaxEvents];
    for (;;) {
        const int ready = epoll_wait(server->epoll, events, kMaxEvents, -1);
        if (ready < 0 && errno != EINTR) exit(1);
        for (int e = 0; e < ready; ++e) {
            const int fd = (int)(uint32_t)events[e].data.u64;
            const int mark = (int)(int32_t)(events[e].data.u64 >> 32);
            if (mark == kTimerMark) {
                on_timer(server->toggler, server->mapping);
            } else if (mark == kSignalMark) {
                on_signal(server->toggler, fd);
            } else if (mark == 1) {
                const int client = accept4(fd, NULL, NULL, SOCK_CLOEXEC);
                const int yes = 1;
                if (client >= 0 && (setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes) != 0 ||
                                    watch(server->epoll, client, 0) != 0))
                    close(client);
            } else if (!serve_client(server->context, server->mapping, &server->clients, fd)) {
                epoll_ctl(server->epoll, EPOLL_CTL_DEL, fd, NULL);
                close(fd);
            }
        }
    }
    return NULL;
}

int main(int argc, char** argv) {
    struct Options options;
    if (!parse_options(argc, argv, &options)) {
        fprintf(stderr, "usage: %s [--ports N] [--threads T] [--toggle-coils K --toggle-ms P --toggle-log FILE]\n",
                argv[0]);
        return 2;
    }
    /* Ends with the benchmark that started it, even when that benchmark is killed. */
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) return 1;
    raise_descriptor_limit();

    modbus_mapping_t* mapping = modbus_mapping_new(1000, 100, 1000, 1000);
    /* The coil flips run on a thread of their own: writing their log may wait for the disk, and
     * no port may wait with it. */
    const int threads = options.threads + (options.toggle_coils > 0 ? 1 : 0);
    struct Server* servers = calloc((size_t)threads, sizeof *servers);
    if (mapping == NULL || servers == NULL) return 1;
    for (int i = 0; i < 1000; ++i) mapping->tab_registers[i] = (uint16_t)(1000 + i);
    for (int t = 0; t < threads; ++t) {
        servers[t].epoll = epoll_create1(EPOLL_CLOEXEC);
        servers[t].context = modbus_new_tcp("127.0.0.1", 0);
        servers[t].mapping = mapping;
        if (servers[t].epoll < 0 || servers[t].context == NULL) return 1;
    }

    struct Toggler toggler = {-1, options.toggle_coils, options.toggle_ms, 0, NULL};
    if (options.toggle_coils > 0) {
        toggler.log = fopen(options.toggle_log, "w");
        toggler.timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
        /* Blocked before any thread starts, so only the flipping thread's signalfd sees them. */
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGUSR1);
        sigaddset(&signals, SIGUSR2);
        pthread_sigmask(SIG_BLOCK, &signals, NULL);
        const int signal_fd = signalfd(-1, &signals, SFD_CLOEXEC);
        if (toggler.log == NULL || toggler.timer < 0 || signal_fd < 0 ||
            watch(servers[threads - 1].epoll, toggler.timer, kTimerMark) != 0 ||
            watch(servers[threads - 1].epoll, signal_fd, kSignalMark) != 0)
            return 1;
        servers[threads - 1].toggler = &toggler;
    }

    printf("READY");
    for (int p = 0; p < options.ports; ++p) {
        const int listener = listen_on_ephemeral_port();
        if (listener < 0 || watch(servers[p % options.threads].epoll, listener, 1) != 0) return 1;
        printf(" %d", port_of(listener));
    }
    printf("\n");
    fflush(stdout);

    for (int t = 1; t < threads; ++t) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, serve, &servers[t]) != 0) return 1;
    }
    serve(&servers[0]);
    return 0;
}
