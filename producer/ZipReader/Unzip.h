// Reads a zip archive where it lies in memory: item information and items unpacked into memory.
#pragma once

#include <cstddef>
#include <cstdint>

const uint32_t ZR_OK = 0x00000000;
const uint32_t ZR_NOFILE = 0x00000200;
const uint32_t ZR_MORE = 0x00000600;
const uint32_t ZR_CORRUPT = 0x00000700;
const uint32_t ZR_READ = 0x00000800;
const uint32_t ZR_PASSWORD = 0x00001000;
const uint32_t ZR_ARGS = 0x00010000;
const uint32_t ZR_ZMODE = 0x00080000;
const uint32_t ZR_NOTINITED = 0x01000000;
const uint32_t ZR_FLATE = 0x05000000;

#pragma pack(push, 4)
struct ZIP_ITEM {
    int32_t index;
    char name[260];
    uint32_t attr;
    uint64_t atime;
    uint64_t ctime;
    uint64_t mtime;
    int32_t comp_size;
    int32_t unc_size;
};
#pragma pack(pop)
static_assert(sizeof(ZIP_ITEM) == 300, "ZIP_ITEM keeps its 300-byte layout");

const uint32_t ZIP_ATTR_READONLY = 0x01;
const uint32_t ZIP_ATTR_HIDDEN = 0x02;
const uint32_t ZIP_ATTR_SYSTEM = 0x04;
const uint32_t ZIP_ATTR_FOLDER = 0x10;
const uint32_t ZIP_ATTR_ARCHIVE = 0x20;

struct ZIP_HANDLE;
typedef ZIP_HANDLE* HZIP;

HZIP ZipOpenMemory(const void* pData, uint32_t nSize, const char* pPassword);
uint32_t ZipGetItem(HZIP hZip, int nIndex, ZIP_ITEM* pItem);
uint32_t ZipUnzipItem(HZIP hZip, int nIndex, void* pBuffer, uint32_t nSize);
uint32_t ZipClose(HZIP hZip);
// The result of the latest zip call in the process.
uint32_t ZipLastResult();

// Removes drive prefixes, leading separators and everything up to a parent-folder step.
void StripZipItemName(char* pName);
