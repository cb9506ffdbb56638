/*
 * Tests the in-memory zip reader, and the parser's loading of a zipped description, against
 * archives made by a Python script and by bsdtar. The fixture builds them in a temporary folder
 * for each test; a test reads one into a string, opens a handle on it, asks for items by index,
 * unzips them and closes the handle. The string stays alive until the handle is closed. Later
 * cases change the time zone, or cut and patch the bytes, and expect an error code instead of a
 * partial description.
 */
#include "XmlParser/XmlParser.h"
#include "ZipReader/Unzip.h"
#include "producer/producer_test_support.h"

#include "support/scoped_environment_variable.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

// Unzipped data is compared with this text byte for byte. It contains no zero byte, which
// SmallBufferContinuesOnTheNextCall relies on.
const char kZippedDescription[] =
    "<?xml version=\"1.0\"?>\n<RegisterDescription ModelName=\"LC\">\n"
    "  <Enumeration Name=\"StreamSelector\"><EnumEntry Name=\"Stream0\"><Value>0</Value></EnumEntry>"
    "<Value>0</Value></Enumeration>\n</RegisterDescription>\n";

// LoadXml refuses a parser without a port, so one has to be supplied. It fails every access, so a
// load that returns 0 did not depend on reading a register.
class NoPort : public IPort {
public:
    int32_t Read(uint64_t, void*, uint64_t) override { return -1; }
    int32_t Write(uint64_t, const void*, uint64_t) override { return -1; }
};

class ProducerZipReader : public testing::Test {
protected:
    void SetUp() override {
        const std::string xml = (folder.path() / "Card.xml").string();
        // The unnamed stream is closed at the end of this statement, so the script and the copy
        // below find a complete file.
        std::ofstream(xml, std::ios::binary) << kZippedDescription;
        PythonScriptOutput("make_zips.py", folder.path().string() + " " + xml);
        const std::string source = (folder.path() / "tree").string();
        CommandOutput("mkdir -p " + source + "/first && cp " + xml + " " + source + "/Card.xml");
        // Card.xml is named before the folder, which makes it item 0, the one a description is
        // loaded from.
        for (const char* compression : {"store", "deflate"})
            CommandOutput("cd " + source +
                          " && LC_ALL=C.UTF-8 /usr/bin/bsdtar --format zip --options zip:compression=" + compression +
                          " -cf " + (folder.path() / (std::string("bsdtar_") + compression + ".zip")).string() +
                          " Card.xml first");
        // The same tree in the other order, so that item 0 is a folder.
        CommandOutput("cd " + source + " && LC_ALL=C.UTF-8 /usr/bin/bsdtar --format zip -cf " +
                      (folder.path() / "bsdtar_folder_first.zip").string() + " first Card.xml");
    }

    std::string Archive(const std::string& name) { return FileBytes((folder.path() / name).string()); }

    TempFolder folder{"nivra-zip"};
};

TEST_F(ProducerZipReader, FirstItemUnzipsWhetherStoredOrDeflated) {
    for (const char* name : {"stored.zip", "deflated.zip", "bsdtar_store.zip", "bsdtar_deflate.zip"}) {
        const std::string bytes = Archive(name);
        ASSERT_FALSE(bytes.empty()) << name;
        HZIP zip = ZipOpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
        ASSERT_NE(zip, nullptr) << name;
        ZIP_ITEM item;
        ASSERT_EQ(ZipGetItem(zip, 0, &item), ZR_OK) << name;
        EXPECT_STREQ(item.name, "Card.xml");
        ASSERT_EQ(item.unc_size, static_cast<int32_t>(strlen(kZippedDescription)));
        // The buffer has exactly the unpacked size, so success here shows that no spare byte is
        // needed for a terminator.
        std::string unpacked(item.unc_size, '\0');
        EXPECT_EQ(ZipUnzipItem(zip, 0, unpacked.data(), static_cast<uint32_t>(unpacked.size())), ZR_OK) << name;
        EXPECT_EQ(unpacked, kZippedDescription) << name;
        EXPECT_EQ(ZipClose(zip), ZR_OK);

        NoPort port;
        XmlParser parser(&port);
        EXPECT_EQ(parser.LoadZipXml(bytes.data(), bytes.size()), 0) << name;
    }
}

// The text has 204 bytes, so 50 at a time takes at least five calls. The handle remembers its
// place in the item between them, and ZR_MORE means there is more to fetch.
TEST_F(ProducerZipReader, SmallBufferContinuesOnTheNextCall) {
    const std::string bytes = Archive("deflated.zip");
    HZIP zip = ZipOpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
    ASSERT_NE(zip, nullptr);
    std::string unpacked;
    char chunk[50];
    uint32_t result = ZR_MORE;
    int calls = 0;
    // The limit of 100 ends the test if the reader never reports that it is done.
    while (result == ZR_MORE && calls < 100) {
        // The call does not say how many bytes it wrote. In a cleared chunk the first zero marks
        // the end of the text, and strnlen stops at 50 when the chunk is full.
        memset(chunk, 0, sizeof(chunk));
        result = ZipUnzipItem(zip, 0, chunk, sizeof(chunk));
        unpacked.append(chunk, strnlen(chunk, sizeof(chunk)));
        ++calls;
    }
    EXPECT_EQ(result, ZR_OK);
    EXPECT_EQ(unpacked, kZippedDescription);
    EXPECT_GT(calls, 2);
    ZIP_ITEM count;
    // Index -1 asks about the archive as a whole, and index then holds the number of items. With 2
    // items the valid indexes are 0 and 1, so 2 is already refused below.
    EXPECT_EQ(ZipGetItem(zip, -1, &count), ZR_OK);
    EXPECT_EQ(count.index, 2);
    ZIP_ITEM second;
    EXPECT_EQ(ZipGetItem(zip, 1, &second), ZR_OK);
    EXPECT_STREQ(second.name, "second.txt");
    EXPECT_EQ(ZipGetItem(zip, 2, &second), ZR_ARGS);
    EXPECT_EQ(ZipGetItem(zip, -2, &second), ZR_ARGS);
    EXPECT_EQ(ZipUnzipItem(zip, 5, chunk, sizeof(chunk)), ZR_ARGS);
    EXPECT_EQ(ZipClose(zip), ZR_OK);
    EXPECT_EQ(ZipClose(nullptr), ZR_ARGS);
    EXPECT_EQ(ZipGetItem(nullptr, 0, &second), ZR_ARGS);
}

TEST_F(ProducerZipReader, NamesAttributesAndTimes) {
    // The process's zone is given back after the case, and read again.
    struct ZoneReadAgain {
        // Locals are destroyed in reverse order, so this runs after zone, declared below it, has
        // put TZ back. In the other order tzset would pick up the test's value.
        ~ZoneReadAgain() { tzset(); }
    } read_again;
    ScopedEnvironmentVariable zone("TZ", "UTC");
    tzset();
    const std::string bytes = Archive("names.zip");
    HZIP zip = ZipOpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
    ASSERT_NE(zip, nullptr);
    // Both separators and a leading step upwards occur among these names, so item.name is not a
    // normalised path.
    const char* expected[] = {"dir\\a.xml", "dir/a.xml", "a.xml", "../a.xml"};
    ZIP_ITEM item;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(ZipGetItem(zip, i, &item), ZR_OK);
        EXPECT_STREQ(item.name, expected[i]);
    }
    ASSERT_EQ(ZipGetItem(zip, 4, &item), ZR_OK);
    EXPECT_EQ(item.attr, ZIP_ATTR_READONLY | ZIP_ATTR_ARCHIVE);
    // 2024-05-06 07:08:10 as 100 ns steps since 1601; the packed fields are compared as copies.
    const uint64_t dosTime = (1714979290ULL + 11644473600ULL) * 10000000ULL;
    // 11644473600 is the number of seconds from 1601 to 1970, and 1714979290 is the Unix time of
    // that date in UTC. DOS times count in steps of two seconds, so the even 10 loses nothing.
    EXPECT_EQ(uint64_t{item.mtime}, dosTime);
    EXPECT_EQ(uint64_t{item.atime}, dosTime);
    ASSERT_EQ(ZipGetItem(zip, 5, &item), ZR_OK);
    EXPECT_EQ(item.attr, ZIP_ATTR_HIDDEN | ZIP_ATTR_ARCHIVE);
    ASSERT_EQ(ZipGetItem(zip, 6, &item), ZR_OK);
    // This item reports its own modification time, 1000000000 in Unix seconds, while its creation
    // time is still the DOS one.
    EXPECT_EQ(uint64_t{item.mtime}, (1000000000ULL + 11644473600ULL) * 10000000ULL);
    EXPECT_EQ(uint64_t{item.ctime}, dosTime);
    ZIP_ITEM again;
    ASSERT_EQ(ZipGetItem(zip, 6, &again), ZR_OK);
    // item held another entry before and again was uninitialised, so equal bytes mean the unused
    // parts of the structure are the same on each call as well.
    EXPECT_EQ(memcmp(&item, &again, sizeof(item)), 0);
    ZipClose(zip);

    // A zone west of Greenwich moves the DOS time later, not by its clock hour.
    setenv("TZ", "EST5", 1);
    // EST5 is five hours behind UTC with no summer time. The DOS fields carry no zone and are read
    // as local time, so 07:08:10 becomes 12:08:10 UTC, five hours more than before.
    tzset();
    zip = ZipOpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), nullptr);
    ASSERT_EQ(ZipGetItem(zip, 4, &item), ZR_OK);
    EXPECT_EQ(uint64_t{item.mtime}, dosTime + 5ULL * 3600 * 10000000ULL);
    ZipClose(zip);
}

TEST_F(ProducerZipReader, DescriptionLoadRefusesFoldersAndNonXml) {
    NoPort port;
    XmlParser parser(&port);
    for (const char* name : {"folder_first.zip", "bsdtar_folder_first.zip"}) {
        const std::string bytes = Archive(name);
        // Only the first item counts: Card.xml further on in the archive is not searched for.
        EXPECT_EQ(parser.LoadZipXml(bytes.data(), bytes.size()), XML_ERR_ARGUMENT) << name;
    }
    const std::string notXml = Archive("not_xml.zip");
    // This archive opens and unpacks, and the failure comes from the XML stage. Plain XML given as
    // a zip, below, fails one step earlier with the zip code.
    EXPECT_EQ(parser.LoadZipXml(notXml.data(), notXml.size()), XML_ERR_PARSE);
    EXPECT_EQ(parser.LoadZipXml(kZippedDescription, strlen(kZippedDescription)), XML_ERR_ZIP);
}

TEST_F(ProducerZipReader, HostileArchivesAreRefused) {
    const std::string good = Archive("deflated.zip");
    NoPort port;
    XmlParser parser(&port);
    // Cut anywhere: never a crash, and never a description that is not the whole one. (Only the
    // end record's last bytes may go missing with the items still whole and checked.)
    int refused = 0;
    for (size_t length = 1; length < good.size(); ++length) {
        const std::string cut = good.substr(0, length);
        HZIP zip = ZipOpenMemory(cut.data(), static_cast<uint32_t>(cut.size()), nullptr);
        ZIP_ITEM item;
        // The order matters: item is looked at only after ZipGetItem has filled it. The 4096 limit
        // keeps a wrong size in a cut archive from becoming a huge allocation; the real text has
        // 204 bytes.
        if (zip == nullptr || ZipGetItem(zip, 0, &item) != ZR_OK || item.unc_size < 0 || item.unc_size > 4096) {
            ++refused;
            if (zip != nullptr) ZipClose(zip);
            continue;
        }
        std::string unpacked(static_cast<size_t>(item.unc_size), '\0');
        if (ZipUnzipItem(zip, 0, unpacked.data(), static_cast<uint32_t>(unpacked.size())) == ZR_OK)
            EXPECT_EQ(unpacked, kZippedDescription) << length;
        else
            ++refused;
        ZipClose(zip);
        // The loader has to agree with the manual unpacking: it succeeds exactly when the whole
        // text came out.
        EXPECT_EQ(parser.LoadZipXml(cut.data(), cut.size()) == 0, unpacked == kZippedDescription) << length;
    }
    // There are size - 1 cuts and at least size - 7 must be refused, so no more than 6 may still
    // unpack.
    EXPECT_GT(refused, static_cast<int>(good.size()) - 8);

    // No local header signature.
    std::string unsigned_ = good;
    // Index 2 is the third byte of the local header's signature, just after the letters PK.
    unsigned_[2] = 'X';
    EXPECT_EQ(parser.LoadZipXml(unsigned_.data(), unsigned_.size()), XML_ERR_ZIP);

    // Lying sizes in the central directory: larger, smaller, absurd.
    const size_t central = good.find("PK\x01\x02");
    // The fixed offsets used below count from this central directory header, so they mean nothing
    // if it was not found.
    ASSERT_NE(central, std::string::npos);
    for (uint32_t size : {static_cast<uint32_t>(strlen(kZippedDescription) + 10),
                          static_cast<uint32_t>(strlen(kZippedDescription) - 10), 0x7FFFFFFFu, 0xFFFFFFF0u, 0u}) {
        std::string lying = good;
        // Offset 24 is the uncompressed size and offset 20, further down, the compressed one.
        // 0xFFFFFFF0 becomes -16 in the signed unc_size. The memcpy writes host byte order, which
        // matches the zip format on little-endian machines.
        memcpy(&lying[central + 24], &size, 4);
        EXPECT_NE(parser.LoadZipXml(lying.data(), lying.size()), 0) << size;
    }
    std::string lyingCompressed = good;
    const uint32_t tiny = 3;
    // Three bytes are too few for the deflated description, so the unpacking runs out of input.
    memcpy(&lyingCompressed[central + 20], &tiny, 4);
    EXPECT_NE(parser.LoadZipXml(lyingCompressed.data(), lyingCompressed.size()), 0);
}

}  // namespace
