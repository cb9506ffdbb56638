/* A Modbus TCP server on 127.0.0.1 built on libmodbus, the benchmark's peer. It listens on an
 * ephemeral port, prints "READY <port>" and serves one connection after another until killed.
 * Holding register i holds 1000 + i. */
#include <arpa/inet.h>
#include <modbus.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

int main(void)
{
  /* Ends with the benchmark that started it, even when that benchmark is killed. */
  const pid_t parent = getppid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent)
    return 1;
  modbus_t* context = modbus_new_tcp("127.0.0.1", 0);
  modbus_mapping_t* mapping = modbus_mapping_new(100, 100, 1000, 1000);
  if (context == NULL || mapping == NULL)
    return 1;
  for (int i = 0; i < 1000; ++i)
    mapping->tab_registers[i] = (uint16_t)(1000 + i);

  int listener = modbus_tcp_listen(context, 1);
  if (listener < 0)
    return 1;
  struct sockaddr_in address;
  socklen_t length = sizeof address;
  getsockname(listener, (struct sockaddr*)&address, &length);
  printf("READY %d\n", ntohs(address.sin_port));
  fflush(stdout);

  uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
  for (;;) {
    const int connection = modbus_tcp_accept(context, &listener);
    if (connection < 0)
      continue;
    for (;;) {
      const int received = modbus_receive(context, query);
      if (received > 0)
        modbus_reply(context, query, received, mapping);
      else if (received < 0)
        break;
    }
    close(connection);
  }
}
