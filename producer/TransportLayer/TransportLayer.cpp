/*
 * Serves the system module's read-only port: it reports the library's identity and hands out the
 * XML description linked into the library. Init must succeed first, since it pins the library,
 * points the cache at the embedded bytes and builds the URL text that the other port calls answer
 * from. A consumer takes the address and size from that URL and reads the range with Read, which
 * copies from memory and passes other addresses to a small table of identity registers. GetTLInfo
 * needs no object, and its address is also what locates the library on disk. Both Write overloads
 * refuse.
 */
#include "TransportLayer/TransportLayer.h"

#include "GenTLLibrary.h"
#include "InfoValueWriters.h"
#include "Logger/NivraLog.h"
#include "Tools/ZorbSafeC.h"

#include <dlfcn.h>
#include <climits>
#include <cstdlib>
#include <cstring>

// These bytes live in the library's own image, so a pointer to them is valid just as long as the
// library stays mapped. LoadXmlModule takes a reference for that reason.
extern const unsigned char g_systemModuleZip[];
extern const size_t g_systemModuleZipSize;

namespace {

// The codes are written as bit patterns, the way the log prints them with %#x. The cast makes them
// negative: 0x800000FE becomes -2147483394.
const int32_t NIVRA_ERR_NO_REGISTER = static_cast<int32_t>(0x80000043);
const int32_t NIVRA_ERR_FAILED = static_cast<int32_t>(0x800000FE);

const char kTLID[] = "NivraLCProducer.dll";
const char kVendor[] = "NIVRALC";
const char kModel[] = "NivraLCProducer";
const char kVersion[] = "1.0.0.3";
const char kTLType[] = "LC";
const uint32_t kFileVersion = 0x01000002;

// The full path of the loaded library, found by an address inside it.
bool GetLibraryPath(char* pPath, size_t nSize) {
    Dl_info info = {};
    if (dladdr(reinterpret_cast<const void*>(&GetTLInfo), &info) == 0 || info.dli_fname == nullptr) return false;
    // realpath follows symbolic links and may write up to PATH_MAX bytes, so it gets its own
    // buffer instead of the caller's smaller one.
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved) == nullptr) return false;
    // A length equal to nSize is refused too, because strcpy also needs room for the terminator.
    if (strlen(resolved) >= nSize) return false;
    strcpy(pPath, resolved);
    return true;
}

// memcpy lets the target be unaligned. The bytes go out in host order, so the name holds on a
// little-endian host.
void PutLe32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }

void PutLe64(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }

// One readable register. An integer field uses nValue and ignores pText; a text field does the
// reverse. nWidth is both the smallest buffer a reader may pass and the most a text may fill,
// terminator included.
struct REGISTER_FIELD {
    uint64_t nAddress;
    size_t nWidth;
    bool bInteger;
    uint32_t nValue;
    const char* pText;  // null: the library path
};

// Each field starts where the one before it ends, for example 0x10C8 + 256 = 0x11C8, so changing a
// width moves all that follow. The addresses must stay outside the description's window at
// TL_XML_ADDRESS, which Read tests first.
const REGISTER_FIELD kRegisters[] = {
    {0x1000, 4, true, 1, nullptr},    {0x1004, 4, true, 6, nullptr},    {0x1008, 64, false, 0, kVendor},
    {0x1048, 64, false, 0, kModel},   {0x1088, 64, false, 0, kVersion}, {0x10C8, 256, false, 0, kTLID},
    {0x11C8, 512, false, 0, nullptr}, {0x13C8, 16, false, 0, kTLType},
};

}  // namespace

// Uses no object state, so it can answer before a CTransportLayer exists. GetLibraryPath and
// LoadXmlModule hand this function's address to dladdr, so it has to stay in the same library as
// the description.
int32_t GetTLInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
    case 0: return SetStringValue(piType, pBuffer, piSize, kTLID);
    case 1: return SetStringValue(piType, pBuffer, piSize, kVendor);
    case 2: return SetStringValue(piType, pBuffer, piSize, kModel);
    case 3: return SetStringValue(piType, pBuffer, piSize, kVersion);
    case 4: return SetStringValue(piType, pBuffer, piSize, kTLType);
    case 5: return SetStringValue(piType, pBuffer, piSize, kTLID);
    case 6: {
        // Holds a path of up to 260 characters; GetLibraryPath fails on a longer one and the
        // command then reports NIVRA_ERR_NOT_INITIALIZED.
        char path[261];
        if (!GetLibraryPath(path, sizeof path)) return NIVRA_ERR_NOT_INITIALIZED;
        return SetStringValue(piType, pBuffer, piSize, path);
    }
    case 7: return SetStringValue(piType, pBuffer, piSize, "Light Controller Producer");
    case 8: return SetInt32Value(piType, pBuffer, piSize, 0);
    case 9: return SetInt32Value(piType, pBuffer, piSize, 1);
    case 10: return SetInt32Value(piType, pBuffer, piSize, 6);
    default: return NIVRA_ERR_INFO_CMD;
    }
}

CTransportLayer::CTransportLayer() {
    ZORB_InitLock(&m_ifListLock);
    ZORB_InitLock(&m_identityLock);
    // m_urlInfo is the one plain data member without an initializer in the class, so it is cleared
    // here.
    memset(m_urlInfo, 0, sizeof m_urlInfo);
}

CTransportLayer::~CTransportLayer() {
    // The list is emptied while both locks still exist; they are destroyed last.
    ClearIFInfoList();
    // While the library's statics go, its last reference may be this one: releasing it then
    // would unload the library under the code that is closing it.
    if (m_hModule != nullptr && !IsLibraryUnloading()) dlclose(m_hModule);
    ZORB_DestroyLock(&m_identityLock);
    ZORB_DestroyLock(&m_ifListLock);
}

// Pins the library that holds the description for the module's lifetime.
int32_t CTransportLayer::LoadXmlModule() {
    // Gives back the reference from an earlier Init, so that repeated calls do not pile up
    // references.
    if (m_hModule != nullptr) {
        dlclose(m_hModule);
        m_hModule = nullptr;
    }
    Dl_info info = {};
    // RTLD_NOLOAD loads nothing: it returns a handle only if the library is already resident, and
    // raises its reference count. The dlclose calls here and in the destructor balance that.
    if (dladdr(reinterpret_cast<const void*>(&GetTLInfo), &info) != 0 && info.dli_fname != nullptr)
        m_hModule = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (m_hModule == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::LoadXmlModule", "", "Get hInst failed, nRet[%#x]",
                  NIVRA_ERR_FAILED);
        return NIVRA_ERR_FAILED;
    }
    m_nXmlSize = g_systemModuleZipSize;
    m_pXmlCache = g_systemModuleZip;
    return 0;
}

int32_t CTransportLayer::Init() {
    int32_t nRet = LoadXmlModule();
    if (nRet != 0) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::Init", "", "LoadXmlModule failed, nRet[%#x]", nRet);
        return nRet;
    }
    memset(m_urlInfo, 0, sizeof m_urlInfo);
    PutLe32(m_urlInfo, kFileVersion);
    PutLe32(m_urlInfo + 4, (1u << 24) | (0u << 16) | (1u << 10));
    PutLe64(m_urlInfo + 8, TL_XML_ADDRESS);
    PutLe64(m_urlInfo + 16, m_nXmlSize);
    memset(m_url, 0, sizeof m_url);
    // Address and size are hexadecimal without a 0x prefix. A description of 0x1234 bytes gives
    // "Local:SystemModule.zip;10000;1234".
    const int nLength =
        snprintf(m_url, sizeof m_url, "Local:SystemModule.zip;%llx;%llx",
                 static_cast<unsigned long long>(TL_XML_ADDRESS), static_cast<unsigned long long>(m_nXmlSize));
    // snprintf returns the length it wanted, so this catches a cut-off text as well as an error.
    // The 2 leaves room for the terminator and one more zero byte: the 33 characters of the
    // example above give a URL size of 35.
    if (nLength < 0 || static_cast<size_t>(nLength) + 2 > sizeof m_url) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::Init", "", "Sprintf url error, nRet[%#x]", NIVRA_ERR_FAILED);
        return NIVRA_ERR_FAILED;
    }
    m_nURLSize = static_cast<uint64_t>(nLength) + 2;
    ClearIFInfoList();
    // Raised last, so that during a first Init GetURLInfo refuses every index until the URL and
    // size are in place.
    m_nNumURLs = 1;
    return 0;
}

// The command numbers differ from those of GetTLInfo: 3 is the type here but the version there,
// and the version is 11 here.
int32_t CTransportLayer::GetPortInfo(int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer, size_t* piSize) {
    switch (iInfoCmd) {
    case 0: return SetStringValue(piType, pBuffer, piSize, kTLID);
    case 1: return SetStringValue(piType, pBuffer, piSize, kVendor);
    case 2: return SetStringValue(piType, pBuffer, piSize, kModel);
    case 3: return SetStringValue(piType, pBuffer, piSize, kTLType);
    case 4: return SetStringValue(piType, pBuffer, piSize, "TLSystem");
    case 5: return SetBool8Value(piType, pBuffer, piSize, 0);
    case 6: return SetBool8Value(piType, pBuffer, piSize, 1);
    case 7: return SetBool8Value(piType, pBuffer, piSize, 1);
    case 8: return SetBool8Value(piType, pBuffer, piSize, 1);
    case 9:
    case 10: return SetBool8Value(piType, pBuffer, piSize, 0);
    case 11: return SetStringValue(piType, pBuffer, piSize, kVersion);
    case 12: return SetStringValue(piType, pBuffer, piSize, "TLPort");
    default: return NIVRA_ERR_INFO_CMD;
    }
}

int32_t CTransportLayer::GetURL(char* sURL, size_t* piSize) {
    if (piSize == nullptr) return NIVRA_ERR_PARAMETER;
    // A null buffer is a size query. The size counts both closing zero bytes.
    if (sURL == nullptr) {
        *piSize = m_nURLSize;
        return 0;
    }
    if (*piSize < m_nURLSize) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::GetURL", "",
                  "Buffer is too small, bufferSize[%d], needSize[%d], nRet[%#x]", static_cast<int>(*piSize),
                  static_cast<int>(m_nURLSize), NIVRA_ERR_BUFFER_TOO_SMALL);
        return NIVRA_ERR_BUFFER_TOO_SMALL;
    }
    // Clearing the full reported size first supplies the two zero bytes, since the copy below
    // takes the text alone.
    memset(sURL, 0, m_nURLSize);
    memcpy(sURL, m_url, strlen(m_url));
    *piSize = m_nURLSize;
    return 0;
}

int32_t CTransportLayer::GetNumURLs(uint32_t* piNumURLs) {
    if (piNumURLs == nullptr) return NIVRA_ERR_PARAMETER;
    // The cache pointer is set only by a successful LoadXmlModule, so null means that Init has not
    // got that far.
    if (m_pXmlCache == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::GetNumURLs", "", "Not initialized, m_pXmlCache is null, nRet[%#x]",
                  NIVRA_ERR_NOT_INITIALIZED);
        return NIVRA_ERR_NOT_INITIALIZED;
    }
    *piNumURLs = m_nNumURLs;
    return 0;
}

int32_t CTransportLayer::GetURLInfo(uint32_t iURLIndex, int32_t iInfoCmd, INFO_DATATYPE* piType, void* pBuffer,
                                    size_t* piSize) {
    if (iURLIndex >= m_nNumURLs) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::GetURLInfo", "",
                  "Invalid index, iURLIndex[%d], maxIndex[%d], nRet[%d]", static_cast<int>(iURLIndex),
                  static_cast<int>(m_nNumURLs), GC_ERR_INVALID_INDEX);
        return GC_ERR_INVALID_INDEX;
    }
    switch (iInfoCmd) {
    case 0:
    case 10: return SetStringValue(piType, pBuffer, piSize, m_url);
    case 1: return SetInt32Value(piType, pBuffer, piSize, 1);
    case 2: return SetInt32Value(piType, pBuffer, piSize, 0);
    case 3: return SetInt32Value(piType, pBuffer, piSize, 1);
    case 4: return SetInt32Value(piType, pBuffer, piSize, 0);
    case 5: return SetInt32Value(piType, pBuffer, piSize, 2);
    // Commands 7 and 8 give the same address and size as the URL text, so a caller need not parse
    // it. Command 6 has no case and is refused.
    case 7: return SetUInt64Value(piType, pBuffer, piSize, TL_XML_ADDRESS);
    case 8: return SetUInt64Value(piType, pBuffer, piSize, m_nXmlSize);
    case 9: return SetInt32Value(piType, pBuffer, piSize, 0);
    default: return NIVRA_ERR_INFO_CMD;
    }
}

int32_t CTransportLayer::Read(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    if (pBuffer == nullptr || piSize == nullptr) return NIVRA_ERR_PARAMETER;
    // The readable window is rounded up to whole 4-byte words, so a consumer reading by words can
    // fetch the tail. A size of 10 gives a window of 12.
    const uint64_t nRounded = (m_nXmlSize + 3) / 4 * 4;
    // The size is compared with the window before it is subtracted from it, so neither unsigned
    // subtraction can wrap, whatever address or size comes in.
    if (m_pXmlCache != nullptr && iAddress >= TL_XML_ADDRESS && *piSize <= nRounded &&
        iAddress - TL_XML_ADDRESS <= nRounded - *piSize) {
        const uint64_t nOffset = iAddress - TL_XML_ADDRESS;
        // Counts the bytes that really exist; the rest of the request is filled with zeros. With a
        // size of 10, reading 4 bytes at offset 8 copies 2 and clears 2.
        const uint64_t nInside =
            nOffset >= m_nXmlSize ? 0 : (m_nXmlSize - nOffset < *piSize ? m_nXmlSize - nOffset : *piSize);
        memcpy(pBuffer, m_pXmlCache + nOffset, nInside);
        memset(static_cast<uint8_t*>(pBuffer) + nInside, 0, *piSize - nInside);
        return 0;
    }
    return ReadRegister(iAddress, pBuffer, piSize);
}

// Matches only the exact start of a field, so a read from the middle of a text finds no register.
// Read has already checked both pointers.
int32_t CTransportLayer::ReadRegister(uint64_t iAddress, void* pBuffer, size_t* piSize) {
    for (const REGISTER_FIELD& field : kRegisters) {
        if (field.nAddress != iAddress) continue;
        // The buffer must hold the full width even when the text is shorter. On failure the needed
        // width goes back through piSize.
        if (*piSize < field.nWidth) {
            NIVRA_LOG(NIVRA_LOG_ERROR, "CTransportLayer::ReadRegister", "",
                      "Buffer is too small, bufferSize[%d], needSize[%d], nRet[%#x]", static_cast<int>(*piSize),
                      static_cast<int>(field.nWidth), NIVRA_ERR_BUFFER_TOO_SMALL);
            *piSize = field.nWidth;
            return NIVRA_ERR_BUFFER_TOO_SMALL;
        }
        if (field.bInteger) {
            memcpy(pBuffer, &field.nValue, 4);
            *piSize = 4;
            return 0;
        }
        // One byte more than the register's width: a 512-character path still fits here and is
        // then refused below, because its terminator makes it 513 bytes.
        char path[513];
        const char* pText = field.pText;
        if (pText == nullptr) {
            if (!GetLibraryPath(path, sizeof path)) return NIVRA_ERR_NOT_INITIALIZED;
            pText = path;
        }
        const size_t nCount = strlen(pText) + 1;
        if (nCount > field.nWidth) return NIVRA_ERR_BUFFER_TOO_SMALL;
        // Only the text and its terminator are written, and piSize shrinks to match: "LC" in the
        // 16-byte field returns 3. Buffer bytes after that are left as they were.
        memcpy(pBuffer, pText, nCount);
        *piSize = nCount;
        return 0;
    }
    return NIVRA_ERR_NO_REGISTER;
}

// The port is read-only, so the arguments are not even looked at.
int32_t CTransportLayer::Write(uint64_t, const void*, size_t*) { return NIVRA_ERR_ACCESS_DENIED; }

int32_t CTransportLayer::Write(uint64_t, const void*, uint64_t) { return NIVRA_ERR_ACCESS_DENIED; }

int32_t CTransportLayer::Read(uint64_t nAddress, void* pBuffer, uint64_t nLength) {
    // The count goes into a local copy, so a caller of this overload learns the result code but
    // not how many bytes a register delivered.
    size_t nSize = static_cast<size_t>(nLength);
    return Read(nAddress, pBuffer, &nSize);
}

int32_t CTransportLayer::ReadStacked(PORT_REGISTER_STACK_ENTRY* pEntries, size_t* piNumEntries) {
    if (pEntries == nullptr || piNumEntries == nullptr) return NIVRA_ERR_PARAMETER;
    int32_t nRet = 0;
    // Each entry's own Size is passed by address, so a register read leaves the delivered count in
    // the entry.
    for (size_t i = 0; i < *piNumEntries; ++i) nRet = Read(pEntries[i].Address, pEntries[i].pBuffer, &pEntries[i].Size);
    return nRet;
}
