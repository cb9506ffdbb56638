// The card driver library: the only code that talks to the light-controller card's driver. Plain
// C style: tagged contexts, one process-wide card list and last status, a text for each status.
#pragma once

#include "LibLightController/LCDriverLink.h"

#include <cstdint>

const int LIBLC_SUCCESS = 0;
const int LIBLC_ERROR_IO = -1;
const int LIBLC_ERROR_INVALID_PARAM = -2;
const int LIBLC_ERROR_ACCESS = -3;
const int LIBLC_ERROR_NO_DEVICE = -4;
const int LIBLC_ERROR_NOT_FOUND = -5;
const int LIBLC_ERROR_BUSY = -6;
const int LIBLC_ERROR_TIMEOUT = -7;
const int LIBLC_ERROR_OVERFLOW = -8;
const int LIBLC_ERROR_PIPE = -9;
const int LIBLC_ERROR_INTERRUPTED = -10;
const int LIBLC_ERROR_NO_MEM = -11;
const int LIBLC_ERROR_NOT_SUPPORTED = -12;
const int LIBLC_ERROR_CALLORDER = -13;
const int LIBLC_ERROR_CANCELED = -14;
const int LIBLC_ERROR_HARDWARE = -15;
const int LIBLC_ERROR_HANDLE_STATE = -16;
const int LIBLC_ERROR_OTHER = -99;

// Driver control codes.
const uint32_t LC_IOCTL_DRIVER_VERSION = 0x220000;
const uint32_t LC_IOCTL_PCI_INFO = 0x220004;
const uint32_t LC_IOCTL_CHANNEL_INFO = 0x220014;
const uint32_t LC_IOCTL_OPEN_CHANNEL = 0x220018;
const uint32_t LC_IOCTL_SET_CHANNEL_CONFIG = 0x22001C;
const uint32_t LC_IOCTL_FREE_CHANNEL = 0x220020;
const uint32_t LC_IOCTL_WRITE = 0x220028;
const uint32_t LC_IOCTL_READ = 0x22002C;
const uint32_t LC_IOCTL_INFO_STRING = 0x220058;
const uint32_t LC_IOCTL_LOG_LEVEL = 0x220060;
const uint32_t LC_IOCTL_PROCESS_INFO = 0x220090;
const uint32_t LC_IOCTL_WRITE_REGISTER = 0x22040A;

const uint32_t LC_PCI_RECORD_SIZE = 52;
const uint32_t LC_TRANSFER_RECORD_SIZE = 48;
const uint32_t LC_OPEN_CHANNEL_RESULT_SIZE = 48;
const uint32_t LC_CHANNEL_INFO_SIZE = 32;
const uint32_t LC_CONFIG_RECORD_SIZE = 32;
const uint32_t LC_PROCESS_INFO_SIZE = 28;
const uint32_t LC_REGISTER_RECORD_SIZE = 40;

const int LC_MAX_CARDS = 32;
const int LC_MAX_PORTS = 32;
const int LC_PATH_BUFFER_SIZE = 1024;

struct LC_CARD_ENTRY;

struct LC_PORT_ENTRY {
    LC_PORT_ENTRY* pNext;
    LC_CARD_ENTRY* pCard;
    uint32_t nPortIndex;
};

// One fixed record per card: the interface list copies it whole.
struct LC_CARD_ENTRY {
    LC_CARD_ENTRY* pNext;
    LC_PORT_ENTRY* pPortList;
    uint32_t nLocation;  // bits 0..2 function, 3..7 device, 8..15 bus
    uint16_t nIdent0;
    uint16_t nIdent1;
    uint16_t nIdent2;
    uint16_t nIdent3;
    uint32_t nPortCount;
    uint32_t nDevInst;
    char* pchDevicePath;
    char* pchDeviceDesc;
    uint32_t nExtra;
};

typedef void* LIBLC_DEVICE;
typedef void* LIBLC_PORT;
typedef void* LIBLC_CHANNEL;

enum LIBLC_CHANNEL_CONTROL { LIBLC_CHANNEL_GET_INFO = 0, LIBLC_CHANNEL_SET_CONFIG = 1, LIBLC_CHANNEL_PROCESS_INFO = 2 };

int LibLC_Init();
void LibLC_SetDebugLevel(int nLevel);
int LibLC_EnumDevices();
LC_CARD_ENTRY* LibLC_GetDeviceList();
int LibLC_FreeDeviceList();
LIBLC_DEVICE LibLC_OpenDevice(LC_CARD_ENTRY* pCard);
int LibLC_CloseDevice(LIBLC_DEVICE hDevice);
LIBLC_PORT LibLC_OpenPort(LIBLC_DEVICE hDevice, uint32_t nPortIndex);
int LibLC_ClosePort(LIBLC_PORT hPort);
LIBLC_CHANNEL LibLC_InitChannel(LIBLC_PORT hPort, bool bAsync);
int LibLC_FreeChannel(LIBLC_CHANNEL hChannel);
int LibLC_ControlChannel(LIBLC_CHANNEL hChannel, int nKind, void* pRecord, int nRecordSize);
int LibLC_WriteChannel(LIBLC_CHANNEL hChannel, const void* pData, int nLength, uint32_t nTimeoutMs);
int LibLC_ReadChannel(LIBLC_CHANNEL hChannel, void* pBuffer, int nSize, uint32_t nTimeoutMs);
// A write and, issued behind it without waiting, a read into the buffer: the write's result as
// LibLC_WriteChannel gives it; *pnSize (in: the buffer size) becomes the read's result as
// LibLC_ReadChannel gives it, -14 when the write failed or wrote nothing and the read was withdrawn.
// *pnWriteMs (may be null) receives how long the write took.
int LibLC_WriteReadChannel(LIBLC_CHANNEL hChannel, const void* pData, int nLength, void* pBuffer, int* pnSize,
                           uint32_t nTimeoutMs, uint32_t* pnWriteMs);
int LibLC_ReadChannelAsync(LIBLC_CHANNEL hChannel, void* pBuffer, int* pnSize, uint32_t nTimeoutMs);
int LibLC_CancelRead(LIBLC_CHANNEL hChannel);
uint32_t LibLC_GetDriverVersion(LIBLC_DEVICE hDevice);
int LibLC_GetDriverInfoString(LIBLC_DEVICE hDevice, char* pBuffer, uint32_t nSize);
int LibLC_SetLogLevel(LIBLC_DEVICE hDevice, const int* pnLevel);
int LibLC_WriteRegister(LIBLC_DEVICE hDevice, int nMode, uint32_t nAddress, uint32_t nValue);
// Around a fork: the card list is held still while the process is copied.
void LibLC_ForkPrepare();
void LibLC_ForkParent();
void LibLC_ForkChild();
int LibLC_GetLastStatus();
const char* LibLC_GetErrorText();
