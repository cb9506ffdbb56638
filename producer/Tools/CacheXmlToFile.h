// The on-disk cache of card descriptions, each file beside an MD5 sidecar.
#pragma once

#include <cstdint>
#include <mutex>
#include <regex>
#include <set>
#include <string>

struct XML_CACHE_KEY {
    std::string manufacturer;
    std::string tlType;
    std::string model;
    std::string deviceVersion;
    std::string schemaVersion;
    std::string xmlVersion;
    uint32_t nZipped;
    uint64_t nFileSize;
};

class CFileUtils {
public:
    static CFileUtils& GetInstance();

    void SetValidPattern(const std::string& pattern);
    // Called with the folder lock held.
    int ScanCacheFolder(const std::string& folder, bool bForce);
    void AddValidFile(const std::string& name);
    int IsCachedFile(const std::string& name);
    int ScanAndAdd(const std::string& name, bool bForce);
    static bool MakeDirs(const std::string& path);

    const std::string& GetFolder() const { return m_folder; }
    std::mutex& GetFolderLock() { return m_folderLock; }

    // Around a fork: the locks are held still while the process is copied (the folder's first, as
    // a scan takes the pattern's under it), so that the child's copies are free.
    void ForkPrepare();
    void ForkParent();
    void ForkChild();

private:
    CFileUtils();
    bool Matches(const std::string& name);

    bool m_bScanned = false;
    std::string m_folder;
    std::mutex m_folderLock;
    std::set<std::string> m_names;
    std::mutex m_patternLock;
    std::regex m_pattern;
    std::string m_patternText;
};

class CXmlCacheInfo {
public:
    explicit CXmlCacheInfo(const XML_CACHE_KEY& key);
    ~CXmlCacheInfo();
    CXmlCacheInfo(const CXmlCacheInfo&) = delete;
    CXmlCacheInfo& operator=(const CXmlCacheInfo&) = delete;

    int Init();
    int ReadCacheFile();
    void* GetBuffer(uint32_t* pnSize) const;
    bool IsXmlCached() const { return bXmlCached; }
    void SetCacheState(bool bCached, bool bUpdate);
    int Release();

    const std::string& GetFileName() const { return m_fileName; }
    const std::string& GetFullPath() const { return m_fullPath; }

private:
    int ReadLocalFile(const std::string& path);
    bool CheckMD5();
    int SaveBufferToFile();
    std::string SidecarPath() const;
    bool IsPlainFileName() const;

    void* m_pBuffer = nullptr;
    uint32_t m_nBufferSize = 0;
    bool bXmlCached = false;
    bool bUpdateXmlFile = false;
    bool m_bInitialised = false;
    std::string m_fileName;
    std::string m_fullPath;
    uint64_t m_nFileSize;
    uint32_t m_nZipped;
};
