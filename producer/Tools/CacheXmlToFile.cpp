/*
 * Keeps card descriptions on disk so that a later run can load them from there. One shared
 * CFileUtils holds the folder and an index of the file names in it, while a CXmlCacheInfo holds
 * the buffer for one description, its file name being built from the key. After construction the
 * buffer is filled either by ReadCacheFile or by the caller through GetBuffer. In the second case
 * SetCacheState marks it, and Release writes the file with its MD5 sidecar and adds the name to
 * the index.
 */
#include "Tools/CacheXmlToFile.h"

#include "GenTLTypes.h"
#include "Logger/NivraLog.h"
#include "Tools/InnerTool.h"
#include "Tools/MD5.h"
#include "Tools/ZorbMemory.h"
#include "Tools/ZorbThread.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Must match the whole name, and has to follow the format built in the CXmlCacheInfo constructor.
// The .md5 sidecars fit it as well, so they enter the index too.
const char* const kValidPattern = "SchemaVersion.*@.*#.*#.*#.*@.*";
// The bytes PK 03 04 that start a ZIP local file header, read as a little-endian number.
const uint32_t kZipSignature = 0x04034B50;

// The cache belongs to the user: a folder shared by all users could be planted by one of them.
std::string CacheFolderText() {
    const char* pCacheHome = getenv("XDG_CACHE_HOME");
    // A relative path is ignored, just like an unset variable. Both texts end in a slash, which
    // MakeDirs needs to create the last folder and which lets a file name be appended directly.
    if (pCacheHome != nullptr && pCacheHome[0] == '/') {
        return "$(XDG_CACHE_HOME)/GenICam/xml/cache/";
    }
    return "$(HOME)/.cache/GenICam/xml/cache/";
}

bool PathExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}  // namespace

CFileUtils& CFileUtils::GetInstance() {
    static CFileUtils instance;
    return instance;
}

CFileUtils::CFileUtils() {
    m_folder = CacheFolderText();
    ReplaceEnvironmentVariables(m_folder);
    if (!PathExists(m_folder)) {
        MakeDirs(m_folder);
    }
}

// Creates each part that ends in a slash: /a/b/ makes both folders, /a/b only the first. EEXIST is
// accepted because another process may create the folder between the test and mkdir.
bool CFileUtils::MakeDirs(const std::string& path) {
    std::string copy = path;
    for (char& c : copy) {
        if (c == '\\') {
            c = '/';
        }
    }
    for (size_t nSlash = copy.find('/', 1); nSlash != std::string::npos; nSlash = copy.find('/', nSlash + 1)) {
        const std::string prefix = copy.substr(0, nSlash + 1);
        if (!PathExists(prefix) && mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

void CFileUtils::SetValidPattern(const std::string& pattern) {
    std::lock_guard<std::mutex> guard(m_patternLock);
    if (pattern == m_patternText) {
        return;
    }
    try {
        // If the expression does not compile, the exception comes before either member changes, so
        // the previous pattern stays in force.
        m_pattern = std::regex(pattern, std::regex::ECMAScript);
        m_patternText = pattern;
    } catch (const std::regex_error& error) {
        NIVRA_LOG(NIVRA_LOG_WARNING, "CFileUtils::SetValidPattern", "", "[CacheXML]err[%s]", error.what());
    }
}

bool CFileUtils::Matches(const std::string& name) {
    std::lock_guard<std::mutex> guard(m_patternLock);
    // Until a pattern has been set, no name matches.
    return !m_patternText.empty() && std::regex_match(name, m_pattern);
}

int CFileUtils::ScanCacheFolder(const std::string& folder, bool bForce) {
    if (m_bScanned && !bForce) {
        return 0;
    }
    // The index is emptied before the folder is opened. If opening fails, m_bScanned stays false
    // and the next call tries again.
    if (bForce) {
        m_bScanned = false;
        m_names.clear();
    }
    std::string path = folder;
    if (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    DIR* pFolder = opendir(path.c_str());
    if (pFolder == nullptr) {
        return GC_ERR_INVALID_PARAMETER;
    }
    // The system lists entries in no fixed order: "." and ".." are skipped wherever they come.
    while (dirent* pEntry = readdir(pFolder)) {
        const std::string name = pEntry->d_name;
        if (name == "." || name == ".." || IsFolder(path + "/" + name)) {
            continue;
        }
        AddValidFile(name);
    }
    closedir(pFolder);
    m_bScanned = true;
    return 0;
}

void CFileUtils::AddValidFile(const std::string& name) {
    if (!name.empty() && Matches(name)) {
        m_names.insert(name);
    }
}

void CFileUtils::ForkPrepare() {
    m_folderLock.lock();
    m_patternLock.lock();
}

void CFileUtils::ForkParent() {
    m_patternLock.unlock();
    m_folderLock.unlock();
}

// After a fork the child has only the thread that called it, so that thread must also have run
// ForkPrepare in order to own the locks released here.
void CFileUtils::ForkChild() { ForkParent(); }

// Answers from the index alone; a file deleted since the scan is noticed only when ReadLocalFile
// opens it.
int CFileUtils::IsCachedFile(const std::string& name) {
    if (!Matches(name)) {
        return GC_ERR_INVALID_PARAMETER;
    }
    std::lock_guard<std::mutex> guard(m_folderLock);
    return m_names.count(name) != 0 ? 0 : GC_ERR_INVALID_PARAMETER;
}

int CFileUtils::ScanAndAdd(const std::string& name, bool bForce) {
    std::lock_guard<std::mutex> guard(m_folderLock);
    const int nStatus = ScanCacheFolder(m_folder, bForce);
    if (nStatus == 0 && !name.empty()) {
        // Once the folder has been scanned, an unforced scan returns without reading it, so a
        // newly written file has to be added by name.
        AddValidFile(name);
    }
    return nStatus;
}

CXmlCacheInfo::CXmlCacheInfo(const XML_CACHE_KEY& key) : m_nFileSize(key.nFileSize), m_nZipped(key.nZipped) {
    m_fileName = "SchemaVersion." + key.schemaVersion + "@" + key.manufacturer + "#" + key.tlType + "#" + key.model +
                 "#" + key.deviceVersion + "@" + "XMLVersion." + key.xmlVersion + (key.nZipped != 0 ? ".zip" : ".xml");
    // The result is lost here, but Init can be called again: it returns 0 if it succeeded and
    // otherwise makes a new attempt.
    Init();
}

CXmlCacheInfo::~CXmlCacheInfo() { Release(); }

int CXmlCacheInfo::Init() {
    if (m_bInitialised) {
        return 0;
    }
    // The buffer size has 32 bits; without this test a size of 0x100000001 would be cut to 1.
    if (m_nFileSize > 0xFFFFFFFFu ||
        ZORB_ReserveBuffer(&m_pBuffer, static_cast<uint32_t>(m_nFileSize), &m_nBufferSize) != 0) {
        return -1;
    }
    CFileUtils& files = CFileUtils::GetInstance();
    // Has to come before the scan: without a pattern no file would match, and the empty index
    // would still count as scanned.
    files.SetValidPattern(kValidPattern);
    {
        std::lock_guard<std::mutex> guard(files.GetFolderLock());
        // A failed scan does not fail Init, as the buffer can still be used without any cached
        // files.
        files.ScanCacheFolder(files.GetFolder(), false);
    }
    m_bInitialised = true;
    return 0;
}

// The object keeps ownership, and the pointer is dead after Release.
void* CXmlCacheInfo::GetBuffer(uint32_t* pnSize) const {
    if (pnSize != nullptr) {
        *pnSize = m_nBufferSize;
    }
    return m_pBuffer;
}

// Release saves only when both flags are true, so a caller that has filled the buffer with a new
// description passes true twice.
void CXmlCacheInfo::SetCacheState(bool bCached, bool bUpdate) {
    bXmlCached = bCached;
    bUpdateXmlFile = bUpdate;
}

bool CXmlCacheInfo::IsPlainFileName() const {
    // The name comes from the card: a separator in it would reach outside the cache folder.
    return m_fileName.find('/') == std::string::npos;
}

// Replaces what follows the last point: XMLVersion.1.2.xml becomes XMLVersion.1.2.md5.
std::string CXmlCacheInfo::SidecarPath() const {
    const size_t nPoint = m_fullPath.find_last_of('.');
    return (nPoint == std::string::npos ? m_fullPath : m_fullPath.substr(0, nPoint)) + ".md5";
}

int CXmlCacheInfo::ReadCacheFile() {
    CFileUtils& files = CFileUtils::GetInstance();
    const int nCached = files.IsCachedFile(m_fileName);
    // Set before the checks, so the path is known to a later save even when nothing is cached.
    m_fullPath = files.GetFolder() + m_fileName;
    if (nCached != 0 || m_fullPath.empty() || !IsPlainFileName()) {
        return GC_ERR_INVALID_PARAMETER;
    }
    const int nRead = ReadLocalFile(m_fullPath);
    if (nRead != 0) {
        return nRead;
    }
    if (!CheckMD5()) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CXmlCacheInfo::ReadCacheFile", "", "CheckMD5 failed XMLPath[%s]",
                  m_fileName.c_str());
        return GC_ERR_INVALID_PARAMETER;
    }
    uint32_t nSignature = 0;
    // A shorter file leaves the signature at 0, which fails the test below if a ZIP is expected.
    if (m_nFileSize >= 4) {
        memcpy(&nSignature, m_pBuffer, sizeof(nSignature));
    }
    if (m_nZipped != 0 && nSignature != kZipSignature) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CXmlCacheInfo::ReadCacheFile", "", "ZIP header error XMLPath[%s]",
                  m_fileName.c_str());
        return GC_ERR_INVALID_PARAMETER;
    }
    bXmlCached = true;
    // Keeps Release from rewriting the file that was just read.
    bUpdateXmlFile = false;
    NIVRA_LOG(NIVRA_LOG_DEBUG, "CXmlCacheInfo::ReadCacheFile", "",
              "ReadLocalFile success[%s], bXmlCached[%d] bUpdateXmlFile[%d]", m_fileName.c_str(), 1, 0);
    return 0;
}

int CXmlCacheInfo::ReadLocalFile(const std::string& path) {
    FILE* pFile = fopen(path.c_str(), "rbe");
    if (pFile == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CXmlCacheInfo::ReadLocalFile", "",
                  "Open file failed, chFilePath[%s], nRet[%d], errorCode[%d]", path.c_str(), GC_ERR_NOT_AVAILABLE,
                  ZORB_GetLastError());
        return GC_ERR_NOT_AVAILABLE;
    }
    struct stat info;
    const uint64_t nLength = fstat(fileno(pFile), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
    // Compared before reading, because the buffer was reserved for the expected size. A failed
    // fstat counts as length 0.
    if (nLength != m_nFileSize) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CXmlCacheInfo::ReadLocalFile", "",
                  "Size of cached xml file doesn't match, fileSize[%#llx], xmlSize[%#llx], nRet[%d]",
                  static_cast<unsigned long long>(nLength), static_cast<unsigned long long>(m_nFileSize), GC_ERR_ERROR);
        fclose(pFile);
        return GC_ERR_ERROR;
    }
    const size_t nRead = m_nFileSize == 0 ? 0 : fread(m_pBuffer, 1, m_nFileSize, pFile);
    fclose(pFile);
    return nRead == m_nFileSize ? 0 : GC_ERR_NO_DATA;
}

bool CXmlCacheInfo::CheckMD5() {
    const std::string sidecar = SidecarPath();
    FILE* pFile = fopen(sidecar.c_str(), "rbe");
    if (pFile == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CXmlCacheInfo::CheckMD5", "",
                  "Open md5 file failed, fileName[%s], nRet[%d], errorCode[%d]", sidecar.c_str(),
                  GC_ERR_RESOURCE_EXHAUSTED, ZORB_GetLastError());
        return false;
    }
    char stored[65] = {};
    fread(stored, 1, 64, pFile);
    fclose(pFile);
    MD5 digest;
    digest.update(m_pBuffer, m_nFileSize);
    // The stored text is compared in full, so even a line break after the digest makes the check
    // fail.
    return digest.hexdigest() == std::string(stored, strnlen(stored, 64));
}

int CXmlCacheInfo::SaveBufferToFile() {
    FILE* pFile = fopen(m_fullPath.c_str(), "wbe");
    if (pFile == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CXmlCacheInfo::SaveBufferToFile", "",
                  "Create file failed, fileName[%s], nRet[%d], error[%d]", m_fullPath.c_str(), GC_ERR_NOT_AVAILABLE,
                  ZORB_GetLastError());
        return GC_ERR_NOT_AVAILABLE;
    }
    const bool bWritten = m_nFileSize == 0 || fwrite(m_pBuffer, 1, m_nFileSize, pFile) == m_nFileSize;
    // Buffered data may reach the disk only on closing, so a full disk can show up here first.
    const bool bClosed = fclose(pFile) == 0;
    const std::string sidecar = SidecarPath();
    FILE* pSidecar = fopen(sidecar.c_str(), "wbe");
    if (pSidecar == nullptr) {
        NIVRA_LOG(NIVRA_LOG_ERROR, "CXmlCacheInfo::SaveBufferToFile", "",
                  "Create md5 file failed, fileName[%s], nRet[%d], errorCode[%d]", sidecar.c_str(),
                  GC_ERR_RESOURCE_EXHAUSTED, ZORB_GetLastError());
        return GC_ERR_RESOURCE_EXHAUSTED;
    }
    MD5 digest;
    // The digest is taken from the buffer, not from the file. A file cut short by a failed write
    // is later refused by the size check in ReadLocalFile.
    digest.update(m_pBuffer, m_nFileSize);
    const std::string text = digest.hexdigest();
    fwrite(text.data(), 1, text.size(), pSidecar);
    fclose(pSidecar);
    return bWritten && bClosed ? 0 : GC_ERR_NO_DATA;
}

// Runs from the destructor and may be called earlier; the null buffer makes a second call do
// nothing. It returns 0 even if saving failed. m_bInitialised stays set, so Init will not reserve
// another buffer.
int CXmlCacheInfo::Release() {
    if (m_pBuffer != nullptr) {
        if (bXmlCached && bUpdateXmlFile && IsPlainFileName()) {
            // Empty when ReadCacheFile was not called on this object.
            if (m_fullPath.empty()) {
                m_fullPath = CFileUtils::GetInstance().GetFolder() + m_fileName;
            }
            // Must come before the buffer is freed, since both the file and its digest are made
            // from it.
            SaveBufferToFile();
            CFileUtils::GetInstance().ScanAndAdd(m_fileName, false);
        }
        ZORB_AlignedFree(m_pBuffer);
        m_pBuffer = nullptr;
        m_nBufferSize = 0;
        bXmlCached = false;
        bUpdateXmlFile = false;
    }
    return 0;
}
