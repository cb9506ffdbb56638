// termios2 lives in the kernel's headers, which clash with <termios.h>: this file keeps them
// apart from the rest of the serial transport.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "modbus/modbus_serial_speed_posix.h"

int ModbusSetCustomLineSpeed(int fd, uint32_t baudRate) {
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0) return errno;
    line.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    line.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    line.c_ospeed = baudRate;
    line.c_ispeed = baudRate;
    if (ioctl(fd, TCSETS2, &line) != 0) return errno;
    return 0;
}

uint32_t ModbusLineOutputSpeed(int fd) {
    termios2 line{};
    if (ioctl(fd, TCGETS2, &line) != 0) return 0;
    return line.c_ospeed;
}
