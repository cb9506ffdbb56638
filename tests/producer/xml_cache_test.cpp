/*
 * Drives the on-disk cache of camera descriptions and the MD5 digest stored beside each cached
 * copy. A case fills a cache object's buffer, marks its state and lets the object go out of scope,
 * because the files are written at that close; a second object with an equal key then reads them
 * back. CacheHome has to run before the cache classes are first used, since they settle on a
 * folder once per process. The cases share that folder and the set of known file names, so those
 * that save a description use different model texts.
 */
#include "Tools/CacheXmlToFile.h"
#include "Tools/MD5.h"
#include "producer/producer_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

// The cache folder is fixed per process on first use, so every case shares one home.
const std::filesystem::path& CacheHome() {
    // The static makes the lambda run once. mkdtemp replaces the X characters inside pattern
    // itself, so after the call pattern holds the real folder name and can go straight into the
    // environment.
    static const std::filesystem::path home = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "nivra-cache-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        setenv("XDG_CACHE_HOME", pattern.c_str(), 1);
        return std::filesystem::path(pattern);
    }();
    return home;
}

std::filesystem::path CacheFolder() { return CacheHome() / "GenICam" / "xml" / "cache"; }

// The size is the byte count the cache expects. It is not part of the file name, so two keys that
// differ only in size lead to the same file.
XML_CACHE_KEY Key(const std::string& model, uint64_t size, bool zipped) {
    return XML_CACHE_KEY{"Nivra", "LC", model, "1.0", "1.1", "1.0.0", zipped ? 1u : 0u, size};
}

// The same seed gives the same bytes in every run, so a failure can be repeated.
std::string RandomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// What the interface does after reading a description from the card.
void FillFromCard(CXmlCacheInfo& cache, const std::string& bytes) {
    uint32_t size = 0;
    void* buffer = cache.GetBuffer(&size);
    // This guards the memcpy below. In a helper an ASSERT only leaves the helper, so the calling
    // test carries on after a failure here.
    ASSERT_EQ(size, bytes.size());
    memcpy(buffer, bytes.data(), bytes.size());
    cache.SetCacheState(true, true);
}

TEST(ProducerMd5, DigestsMatchMd5sum) {
    const std::string path = testing::TempDir() + "/md5_input.bin";
    // MD5 works on 64-byte blocks and appends one marker byte and an 8-byte length. 55 bytes just
    // fit one block (55 + 1 + 8 = 64), 56 need a second, and 63 to 65 straddle the block edge
    // itself.
    for (size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 1000u, 100000u}) {
        const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        // The unnamed stream closes at the end of the statement, so md5sum below sees the whole
        // file.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // With size 0 the loop never calls update, which covers the digest of no input at all.
        MD5 digest;
        // Fed in uneven pieces, as a stream would deliver them.
        for (size_t offset = 0; offset < size; offset += 37)
            digest.update(bytes.data() + offset, std::min<size_t>(37, size - offset));
        // md5sum prints 32 hex digits followed by the file name; only the digits are compared.
        EXPECT_EQ(digest.hexdigest(), CommandOutput("md5sum " + path).substr(0, 32)) << size;
    }
    MD5 abc;
    abc.update("abc", 3);
    EXPECT_EQ(abc.hexdigest(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(ProducerXmlCache, FirstOpenWritesTheFileAndSidecarSecondReadsThem) {
    CacheHome();
    // A zipped copy is accepted only when it begins with these four bytes, so random data alone
    // would fail the second read.
    const std::string bytes = "PK\x03\x04" + RandomBytes(3000, 1);
    const std::string name = "SchemaVersion.1.1@Nivra#LC#LC-4#1.0@XMLVersion.1.0.0.zip";
    {
        CXmlCacheInfo cache(Key("LC-4", bytes.size(), true));
        EXPECT_EQ(cache.GetFileName(), name);
        EXPECT_TRUE(std::filesystem::is_directory(CacheFolder())) << "the folder and its parents are made";
        EXPECT_EQ(cache.Init(), 0);
        // Nothing is on disk yet for this key, so the read has to fail before the buffer is filled
        // as if from the card.
        EXPECT_NE(cache.ReadCacheFile(), 0);
        FillFromCard(cache, bytes);
    }
    const std::filesystem::path file = CacheFolder() / name;
    const std::filesystem::path sidecar = CacheFolder() / "SchemaVersion.1.1@Nivra#LC#LC-4#1.0@XMLVersion.1.0.0.md5";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(FileBytes(file.string()), bytes);
    // The sidecar holds the bare 32 digits, without the file name or line end that md5sum adds.
    EXPECT_EQ(FileBytes(sidecar.string()), CommandOutput("md5sum '" + file.string() + "'").substr(0, 32));

    const auto written = std::filesystem::last_write_time(file);
    {
        CXmlCacheInfo cache(Key("LC-4", bytes.size(), true));
        ASSERT_EQ(cache.ReadCacheFile(), 0) << "the file this process saved is in its set without a new scan";
        EXPECT_TRUE(cache.IsXmlCached());
        uint32_t size = 0;
        EXPECT_EQ(std::string(static_cast<char*>(cache.GetBuffer(&size)), bytes.size()), bytes);
    }
    // The second object only read and was never marked through SetCacheState, so closing it must
    // leave the file's time alone.
    EXPECT_EQ(std::filesystem::last_write_time(file), written) << "nothing is written at close";
}

TEST(ProducerXmlCache, DamagedCopiesAreNotUsedAndGetRewritten) {
    CacheHome();
    const std::string bytes = RandomBytes(500, 2);
    {
        CXmlCacheInfo cache(Key("LC-8", bytes.size(), false));
        FillFromCard(cache, bytes);
    }
    const std::filesystem::path sidecar = CacheFolder() / "SchemaVersion.1.1@Nivra#LC#LC-8#1.0@XMLVersion.1.0.0.md5";
    const std::string digest = FileBytes(sidecar.string());
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    // The digest is compared exactly: one extra newline or capital letters are enough to refuse
    // the copy. The empty string stands for a sidecar that is missing.
    for (const std::string& damaged : {digest + "\n", upper, std::string()}) {
        std::ofstream(sidecar, std::ios::binary | std::ios::trunc) << damaged;
        if (damaged.empty()) std::filesystem::remove(sidecar);
        // This object dies at the end of each round and writes the pair again, so the description
        // itself stays intact for the next round.
        CXmlCacheInfo cache(Key("LC-8", bytes.size(), false));
        EXPECT_EQ(cache.ReadCacheFile(), -1009) << damaged;
        EXPECT_FALSE(cache.IsXmlCached());
        FillFromCard(cache, bytes);
    }
    EXPECT_EQ(FileBytes(sidecar.string()), digest) << "rewritten at the close";

    // The key asks for 501 bytes while the file has 500. A wrong length has its own code, apart
    // from the -1009 of a bad digest.
    CXmlCacheInfo longer(Key("LC-8", bytes.size() + 1, false));
    EXPECT_EQ(longer.ReadCacheFile(), -1001);
    CXmlCacheInfo intact(Key("LC-8", bytes.size(), false));
    EXPECT_EQ(intact.ReadCacheFile(), 0);
}

TEST(ProducerXmlCache, ZippedCopyNeedsTheLocalHeaderSignature) {
    CacheHome();
    // The file and its sidecar are saved in the usual way, so the digest agrees and the first four
    // bytes are what causes the refusal.
    const std::string bytes = "NOPE" + RandomBytes(100, 4);
    {
        CXmlCacheInfo cache(Key("LC-2", bytes.size(), true));
        FillFromCard(cache, bytes);
    }
    CXmlCacheInfo cache(Key("LC-2", bytes.size(), true));
    EXPECT_EQ(cache.ReadCacheFile(), -1009);
}

TEST(ProducerXmlCache, ScanKeepsOnlyFilesMatchingThePattern) {
    CacheHome();
    CXmlCacheInfo first(Key("Scan", 1, false));
    // The name has the same layout of @ and # as a cached file, but it is a folder and must stay
    // out of the set.
    std::filesystem::create_directories(CacheFolder() / "SchemaVersion.1@a#b#c#d@folder");
    std::ofstream(CacheFolder() / "SchemaVersion.1.1@Nivra#LC#LC#1.0@XMLVersion.1.0.0.xml") << "x";
    std::ofstream(CacheFolder() / "SchemaVersion.1.1@Nivra#LC#1.0@two-hashes.xml") << "x";
    std::ofstream(CacheFolder() / "SchemaVersion.1.1#Nivra#LC#LC#1.0#no-at.xml") << "x";
    CFileUtils& files = CFileUtils::GetInstance();
    EXPECT_EQ(files.ScanAndAdd("", true), 0);
    EXPECT_EQ(files.IsCachedFile("SchemaVersion.1.1@Nivra#LC#LC#1.0@XMLVersion.1.0.0.xml"), 0);
    EXPECT_EQ(files.IsCachedFile("SchemaVersion.1@a#b#c#d@folder"), -1009);
    EXPECT_EQ(files.IsCachedFile("SchemaVersion.1.1@Nivra#LC#1.0@two-hashes.xml"), -1009);
    EXPECT_EQ(files.IsCachedFile("SchemaVersion.1.1#Nivra#LC#LC#1.0#no-at.xml"), -1009);
    // The expression has an unclosed group and bracket, so it cannot compile.
    files.SetValidPattern("([");
    EXPECT_EQ(files.IsCachedFile("SchemaVersion.1.1@Nivra#LC#LC#1.0@XMLVersion.1.0.0.xml"), 0)
        << "a bad pattern keeps the old one";
}

TEST(ProducerXmlCache, CardTextsCannotLeadOutOfTheFolder) {
    CacheHome();
    const std::string bytes = RandomBytes(64, 5);
    {
        CXmlCacheInfo cache(Key("../../../escaped", bytes.size(), false));
        FillFromCard(cache, bytes);
        EXPECT_EQ(cache.ReadCacheFile(), -1009);
    }
    // The walk starts at the home, three levels above the cache folder, so a file that climbed out
    // through the model text would still be met.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(CacheHome()))
        EXPECT_EQ(entry.path().string().find("escaped"), std::string::npos) << entry.path();
    EXPECT_FALSE(std::filesystem::exists(CacheHome() / "GenICam" / "escaped@XMLVersion.1.0.0.xml"));
}

TEST(ProducerXmlCache, FolderCreationMakesEveryParent) {
    const std::filesystem::path base = CacheHome() / "made";
    // Both kinds of slash separate folders, and the one at the end adds no further folder.
    EXPECT_TRUE(CFileUtils::MakeDirs((base / "a" / "b").string() + "\\c/"));
    EXPECT_TRUE(std::filesystem::is_directory(base / "a" / "b" / "c"));
}

}  // namespace
