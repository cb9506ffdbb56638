/*
 * Reads zip archives held in memory by giving minizip a set of stream callbacks over the caller's
 * block. A handle from ZipOpenMemory is used to describe items and to unpack them in one or more
 * chunks, and ZipClose ends it. The archive bytes are not copied, so they must stay valid until
 * then. Minizip works on one current item at a time; TUnzip therefore tracks its position and the
 * item being unpacked, and describing an item abandons a half-read one. The handle functions also
 * store their result in one process-wide variable.
 */
#include "ZipReader/Unzip.h"

#include <unzip.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

namespace {
// Shared by all handles and threads: the atomic prevents a torn value, but a call on another
// thread can replace the result before it is read.
std::atomic<uint32_t> g_nLastResult{ZR_OK};

const int kZipReaderKind = 1;
// Equals 11644473600 seconds times 10000000, the distance from 1601 to 1970 that
// UnixSecondsTo100ns adds in seconds.
const uint64_t kUnixEpochIn100ns = 116444736000000000ULL;
const uint16_t kExtendedTimestampTag = 0x5455;

uint32_t Remember(uint32_t nResult) {
    g_nLastResult.store(nResult);
    return nResult;
}

struct MemoryBlock {
    const unsigned char* pData;
    uint64_t nSize;
};

// A cursor over the borrowed block. nPosition never exceeds block.nSize, which keeps the unsigned
// subtractions in reading and seeking from wrapping.
struct MemoryStream {
    MemoryBlock block;
    uint64_t nPosition;
};

// Minizip passes through the pointer given to unzOpen2_64, here a MemoryBlock instead of a path.
// The stream copies the pointer and size, not the bytes, and null tells minizip that opening
// failed.
voidpf ZCALLBACK OpenMemory(voidpf, const void* pBlock, int) {
    return new (std::nothrow) MemoryStream{*static_cast<const MemoryBlock*>(pBlock), 0};
}

uLong ZCALLBACK ReadMemory(voidpf, voidpf pStream, void* pBuffer, uLong nSize) {
    MemoryStream* pMemory = static_cast<MemoryStream*>(pStream);
    const uint64_t nLeft = pMemory->block.nSize - pMemory->nPosition;
    // A read past the end is shortened: with 100 bytes and position 90, a request for 64 returns
    // 10, and the next one returns 0.
    const uLong nCount = nSize < nLeft ? nSize : static_cast<uLong>(nLeft);
    memcpy(pBuffer, pMemory->block.pData + pMemory->nPosition, nCount);
    pMemory->nPosition += nCount;
    return nCount;
}

uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf pStream) { return static_cast<MemoryStream*>(pStream)->nPosition; }

long ZCALLBACK SeekMemory(voidpf, voidpf pStream, ZPOS64_T nOffset, int nOrigin) {
    MemoryStream* pMemory = static_cast<MemoryStream*>(pStream);
    uint64_t nBase = 0;
    switch (nOrigin) {
    case ZLIB_FILEFUNC_SEEK_CUR: nBase = pMemory->nPosition; break;
    case ZLIB_FILEFUNC_SEEK_END: nBase = pMemory->block.nSize; break;
    case ZLIB_FILEFUNC_SEEK_SET: nBase = 0; break;
    default: return -1;
    }
    // Comparing with the room left avoids overflow in nBase + nOffset. In a block of 100 bytes,
    // offset 100 from the start is accepted as the end position and 101 is refused, leaving the
    // position as it was.
    if (nOffset > pMemory->block.nSize - nBase) {
        return -1;
    }
    pMemory->nPosition = nBase + nOffset;
    return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf pStream) {
    delete static_cast<MemoryStream*>(pStream);
    return 0;
}

int ZCALLBACK ErrorMemory(voidpf, voidpf) { return 0; }

// DOS time fields are local time; the shift is the local zone's offset at the Unix epoch.
uint64_t DosTimeTo100ns(const tm_unz& dosTime) {
    struct tm fields = {};
    // Minizip gives the full year while struct tm counts from 1900, so 1980 becomes 80. Both count
    // months from 0, so the month needs no shift.
    fields.tm_year = static_cast<int>(dosTime.tm_year) - 1900;
    fields.tm_mon = static_cast<int>(dosTime.tm_mon);
    fields.tm_mday = static_cast<int>(dosTime.tm_mday);
    fields.tm_hour = static_cast<int>(dosTime.tm_hour);
    fields.tm_min = static_cast<int>(dosTime.tm_min);
    fields.tm_sec = static_cast<int>(dosTime.tm_sec);
    // timegm reads the fields as if they were UTC; the zone offset is taken off afterwards. At an
    // offset of one hour, 12:00 in the archive becomes 11:00 UTC.
    const int64_t nSeconds = static_cast<int64_t>(timegm(&fields));
    const time_t epoch = 0;
    struct tm localEpoch;
    localtime_r(&epoch, &localEpoch);
    const int64_t nOffsetHours = localEpoch.tm_gmtoff / 3600;
    return static_cast<uint64_t>((nSeconds - nOffsetHours * 3600) * 10000000 + static_cast<int64_t>(kUnixEpochIn100ns));
}

uint64_t UnixSecondsTo100ns(const unsigned char* pBytes) {
    // The bytes are little-endian, and each is widened before its shift so that the top byte
    // cannot land in a sign bit. Four zero bytes give exactly kUnixEpochIn100ns.
    const uint32_t nSeconds = static_cast<uint32_t>(pBytes[0]) | static_cast<uint32_t>(pBytes[1]) << 8 |
                              static_cast<uint32_t>(pBytes[2]) << 16 | static_cast<uint32_t>(pBytes[3]) << 24;
    return (static_cast<uint64_t>(nSeconds) + 11644473600ULL) * 10000000ULL;
}

// The first extended-timestamp record of the local extra data, when there is one.
void ApplyExtendedTimestamp(const unsigned char* pExtra, size_t nLength, ZIP_ITEM* pItem) {
    // Each record is a 2-byte tag, a 2-byte data length and the data, all little-endian. The
    // position grows by at least 4 per round, so records without data cannot stall the loop.
    for (size_t nPos = 0; nPos + 4 <= nLength;) {
        const uint16_t nTag = static_cast<uint16_t>(pExtra[nPos] | pExtra[nPos + 1] << 8);
        const size_t nSize = static_cast<size_t>(pExtra[nPos + 2] | pExtra[nPos + 3] << 8);
        const size_t nData = nPos + 4;
        // A record that claims more than is left ends the scan, and the item keeps the times it
        // already has.
        if (nData + nSize > nLength) {
            return;
        }
        if (nTag == kExtendedTimestampTag && nSize >= 1) {
            const unsigned char nFlags = pExtra[nData];
            size_t nTime = nData + 1;
            // The item's fields are packed: each is assigned, never reached through a pointer.
            for (int nBit = 0; nBit < 3; ++nBit) {
                // Times are stored only for the flags that are set, one after the other. With
                // flags 5 and size 9, mtime takes bytes 1 to 4 of the data and ctime bytes 5 to 8,
                // while atime keeps its earlier value.
                if ((nFlags & (1 << nBit)) != 0 && nTime + 4 <= nData + nSize) {
                    const uint64_t nValue = UnixSecondsTo100ns(pExtra + nTime);
                    if (nBit == 0)
                        pItem->mtime = nValue;
                    else if (nBit == 1)
                        pItem->atime = nValue;
                    else
                        pItem->ctime = nValue;
                    nTime += 4;
                }
            }
            return;
        }
        nPos = nData + nSize;
    }
}

// Wraps one minizip archive. m_nCurrent mirrors minizip's own position, and m_nOpenItem is the
// item Unzip has open, or -1; both have to change together with the library calls they describe.
class TUnzip {
public:
    explicit TUnzip(const char* pPassword)
        : m_password(pPassword ? pPassword : ""), m_bHasPassword(pPassword != nullptr) {}

    ~TUnzip() {
        if (m_pArchive != nullptr) {
            if (m_nOpenItem >= 0) {
                unzCloseCurrentFile(m_pArchive);
            }
            unzClose(m_pArchive);
        }
    }

    uint32_t Open(const void* pData, uint32_t nSize) {
        if (m_pArchive != nullptr) {
            return ZR_NOTINITED;
        }
        m_block = MemoryBlock{static_cast<const unsigned char*>(pData), nSize};
        zlib_filefunc64_def functions = {OpenMemory, ReadMemory,  WriteMemory, TellMemory,
                                         SeekMemory, CloseMemory, ErrorMemory, nullptr};
        m_pArchive = unzOpen2_64(&m_block, &functions);
        // On this and the next failure the caller deletes the object, and the destructor closes
        // whatever was opened.
        if (m_pArchive == nullptr) {
            return ZR_NOFILE;
        }
        unz_global_info64 info;
        if (unzGetGlobalInfo64(m_pArchive, &info) != UNZ_OK) {
            return ZR_NOFILE;
        }
        m_nItemCount = static_cast<int64_t>(info.number_entry);
        // Minizip stands on the first item after opening.
        m_nCurrent = 0;
        return ZR_OK;
    }

    uint32_t Get(int nIndex, ZIP_ITEM* pItem) {
        // Index -1 asks for the archive itself: the item comes back zeroed except for index, which
        // holds the number of items.
        if (nIndex == -1) {
            memset(pItem, 0, sizeof(*pItem));
            pItem->index = static_cast<int32_t>(m_nItemCount);
            return ZR_OK;
        }
        if (nIndex < -1 || nIndex >= m_nItemCount) {
            return ZR_ARGS;
        }
        // Reading the extra field below opens the item itself, which would clash with one being
        // unpacked. The next Unzip call for that item therefore starts again from its beginning,
        // even when the kept description is returned.
        CloseOpenItem();
        if (nIndex == m_nKeptIndex) {
            *pItem = m_kept;
            return ZR_OK;
        }
        if (!MoveTo(nIndex)) {
            return ZR_CORRUPT;
        }
        unz_file_info64 info;
        char name[260] = {};
        // One byte less than the array is offered, so a name that fills the space still ends in
        // the zero from the initialisation.
        if (unzGetCurrentFileInfo64(m_pArchive, &info, name, sizeof(name) - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return ZR_CORRUPT;
        }
        // The local extra field can be read only while the item is open. A call with a null buffer
        // returns its size first.
        if (unzOpenCurrentFile(m_pArchive) != UNZ_OK) {
            return ZR_CORRUPT;
        }
        const int nExtraSize = unzGetLocalExtrafield(m_pArchive, nullptr, 0);
        // The zip format stores the extra field's length in 16 bits, so it is at most 65535 bytes
        // and fits.
        unsigned char extra[65536];
        const int nRead =
            nExtraSize > 0 ? unzGetLocalExtrafield(m_pArchive, extra, static_cast<unsigned>(nExtraSize)) : 0;
        unzCloseCurrentFile(m_pArchive);
        if (nExtraSize < 0 || nRead != nExtraSize) {
            return ZR_READ;
        }

        ZIP_ITEM item = {};
        item.index = nIndex;
        StripZipItemName(name);
        memcpy(item.name, name, sizeof(item.name));
        // The high byte of the version field tells which system wrote the attributes. For the four
        // listed values the low bits are used directly; otherwise the upper 16 bits are read as a
        // Unix mode. Mode 040755 is 0x41ED0000 there: the directory bit makes it a folder, and the
        // owner's write bit keeps it from being read-only.
        const unsigned nHost = static_cast<unsigned>(info.version >> 8);
        if (nHost == 0 || nHost == 7 || nHost == 11 || nHost == 14) {
            item.attr = static_cast<uint32_t>(info.external_fa) &
                        (ZIP_ATTR_READONLY | ZIP_ATTR_HIDDEN | ZIP_ATTR_SYSTEM | ZIP_ATTR_FOLDER | ZIP_ATTR_ARCHIVE);
        } else {
            item.attr = ZIP_ATTR_ARCHIVE;
            if ((info.external_fa & 0x40000000) != 0) {
                item.attr |= ZIP_ATTR_FOLDER;
            }
            if ((info.external_fa & 0x00800000) == 0) {
                item.attr |= ZIP_ATTR_READONLY;
            }
        }
        // The DOS time fills all three fields first, so those the extended record does not supply
        // still hold a time.
        const uint64_t nDosTime = DosTimeTo100ns(info.tmu_date);
        item.atime = item.ctime = item.mtime = nDosTime;
        ApplyExtendedTimestamp(extra, static_cast<size_t>(nRead), &item);
        item.comp_size = static_cast<int32_t>(info.compressed_size);
        item.unc_size = static_cast<int32_t>(info.uncompressed_size);
        // Kept only once everything has succeeded, so a failed attempt is not served from the
        // cache.
        m_kept = item;
        m_nKeptIndex = nIndex;
        *pItem = item;
        return ZR_OK;
    }

    // Delivers an item in chunks over repeated calls with the same index. For 2500 bytes and a
    // buffer of 1000 the results are ZR_MORE, ZR_MORE and ZR_OK. After the last chunk or a read
    // error the item is closed, and a further call starts it anew.
    uint32_t Unzip(int nIndex, void* pBuffer, uint32_t nSize) {
        if (nIndex != m_nOpenItem) {
            CloseOpenItem();
            if (nIndex < 0 || nIndex >= m_nItemCount) {
                return ZR_ARGS;
            }
            if (!MoveTo(nIndex)) {
                return ZR_FLATE;
            }
            unz_file_info64 info;
            if (unzGetCurrentFileInfo64(m_pArchive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
                unzOpenCurrentFilePassword(m_pArchive, m_bHasPassword ? m_password.c_str() : nullptr) != UNZ_OK) {
                return ZR_FLATE;
            }
            m_nOpenItem = nIndex;
            m_nExpectedSize = info.uncompressed_size;
            m_nReadSize = 0;
        }
        const int nRead = unzReadCurrentFile(m_pArchive, pBuffer, nSize);
        if (nRead > 0) {
            m_nReadSize += static_cast<uint64_t>(nRead);
        }
        // A full buffer alone does not mean more data: 2000 bytes read by 1000 fill the second
        // buffer too, and unzeof tells that the item has ended.
        if (nRead > 0 && static_cast<uint32_t>(nRead) == nSize && unzeof(m_pArchive) == 0) {
            return ZR_MORE;
        }
        // Closing reports a checksum mismatch, but minizip checks it only when all data was read.
        // An item that ends early is caught by the length comparison instead.
        const int nClose = unzCloseCurrentFile(m_pArchive);
        m_nOpenItem = -1;
        if (nRead < 0) {
            return ZR_FLATE;
        }
        // A checksum or a length that does not match means the data is not what the archive says.
        return nClose == UNZ_OK && m_nReadSize == m_nExpectedSize ? ZR_OK : ZR_FLATE;
    }

private:
    void CloseOpenItem() {
        if (m_nOpenItem >= 0) {
            unzCloseCurrentFile(m_pArchive);
            m_nOpenItem = -1;
        }
    }

    // Minizip steps forward only, so going back restarts at the first item: from 5 to 3 takes a
    // restart and three steps. m_nCurrent advances after each successful step, so it still matches
    // if a later one fails.
    bool MoveTo(int nIndex) {
        if (nIndex < m_nCurrent) {
            if (unzGoToFirstFile(m_pArchive) != UNZ_OK) {
                return false;
            }
            m_nCurrent = 0;
        }
        while (m_nCurrent < nIndex) {
            if (unzGoToNextFile(m_pArchive) != UNZ_OK) {
                return false;
            }
            ++m_nCurrent;
        }
        return true;
    }

    unzFile m_pArchive = nullptr;
    int m_nOpenItem = -1;
    ZIP_ITEM m_kept = {};
    int m_nKeptIndex = -1;
    std::string m_password;
    // Keeps a null password, meaning none, apart from an empty one.
    bool m_bHasPassword;
    MemoryBlock m_block = {};
    int64_t m_nItemCount = 0;
    int m_nCurrent = 0;
    uint64_t m_nExpectedSize = 0;
    uint64_t m_nReadSize = 0;
};
}  // namespace

struct ZIP_HANDLE {
    int nKind;
    TUnzip* pUnzip;
};

// Shortens the name in place, one cut per pass, until no rule applies: a drive prefix, a leading
// separator, or everything up to and including a parent step. "C:\a\..\b.txt" becomes
// "\a\..\b.txt", then "a\..\b.txt", then "b.txt". Repeating matters because a cut can expose
// another prefix.
void StripZipItemName(char* pName) {
    static const char* const kParentSteps[] = {"\\..\\", "\\../", "/../", "/..\\"};
    for (bool bChanged = true; bChanged;) {
        bChanged = false;
        size_t nCut = 0;
        if (pName[0] != '\0' && pName[1] == ':') {
            nCut = 2;
        } else if (pName[0] == '\\' || pName[0] == '/') {
            nCut = 1;
        } else {
            for (const char* pStep : kParentSteps) {
                const char* pFound = strstr(pName, pStep);
                if (pFound != nullptr) {
                    nCut = static_cast<size_t>(pFound - pName) + 4;
                    break;
                }
            }
        }
        if (nCut > 0) {
            // Source and target overlap, hence memmove; the extra byte carries the terminator
            // along.
            memmove(pName, pName + nCut, strlen(pName + nCut) + 1);
            bChanged = true;
        }
    }
}

HZIP ZipOpenMemory(const void* pData, uint32_t nSize, const char* pPassword) {
    TUnzip* pUnzip = new (std::nothrow) TUnzip(pPassword);
    ZIP_HANDLE* pHandle = new (std::nothrow) ZIP_HANDLE{kZipReaderKind, pUnzip};
    // Checked together so that whichever allocation succeeded is released; deleting null does
    // nothing.
    if (pUnzip == nullptr || pHandle == nullptr || pData == nullptr) {
        delete pUnzip;
        delete pHandle;
        Remember(ZR_ARGS);
        return nullptr;
    }
    const uint32_t nResult = pUnzip->Open(pData, nSize);
    if (Remember(nResult) != ZR_OK) {
        delete pUnzip;
        delete pHandle;
        return nullptr;
    }
    return pHandle;
}

uint32_t ZipGetItem(HZIP hZip, int nIndex, ZIP_ITEM* pItem) {
    // Cleared before the checks, so these three fields are defined even when the call fails.
    if (pItem != nullptr) {
        pItem->index = 0;
        pItem->name[0] = '\0';
        pItem->unc_size = 0;
    }
    if (hZip == nullptr || pItem == nullptr) {
        return Remember(ZR_ARGS);
    }
    if (hZip->nKind != kZipReaderKind) {
        return Remember(ZR_ZMODE);
    }
    return Remember(hZip->pUnzip->Get(nIndex, pItem));
}

uint32_t ZipUnzipItem(HZIP hZip, int nIndex, void* pBuffer, uint32_t nSize) {
    if (hZip == nullptr) {
        return Remember(ZR_ARGS);
    }
    if (hZip->nKind != kZipReaderKind) {
        return Remember(ZR_ZMODE);
    }
    return Remember(hZip->pUnzip->Unzip(nIndex, pBuffer, nSize));
}

uint32_t ZipClose(HZIP hZip) {
    if (hZip == nullptr) {
        return Remember(ZR_ARGS);
    }
    if (hZip->nKind != kZipReaderKind) {
        return Remember(ZR_ZMODE);
    }
    // Deleting the reader closes its open item and the archive. The handle must not be used
    // afterwards.
    delete hZip->pUnzip;
    delete hZip;
    return Remember(ZR_OK);
}

uint32_t ZipLastResult() { return g_nLastResult.load(); }
