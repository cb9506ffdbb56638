// Zipped card descriptions the producer cannot trust: item information, every item unpacked in
// pieces, and the description load that unpacks the first item.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "XmlParser/XmlParser.h"
#include "ZipReader/Unzip.h"

namespace {

class SilentPort : public IPort {
public:
    int32_t Read(uint64_t, void* buffer, uint64_t length) override {
        for (uint64_t i = 0; i < length; ++i) static_cast<unsigned char*>(buffer)[i] = 0;
        return 0;
    }
    int32_t Write(uint64_t, const void*, uint64_t) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HZIP zip = ZipOpenMemory(data, static_cast<uint32_t>(size), nullptr);
    if (zip != nullptr) {
        ZIP_ITEM count;
        ZipGetItem(zip, -1, &count);
        std::vector<char> chunk(4096);
        for (int index = 0; index < count.index && index < 8; ++index) {
            ZIP_ITEM item;
            ZipGetItem(zip, index, &item);
            // At most 1 MiB of each item, read in pieces.
            uint32_t result = ZR_MORE;
            for (int piece = 0; piece < 256 && result == ZR_MORE; ++piece)
                result = ZipUnzipItem(zip, index, chunk.data(), static_cast<uint32_t>(chunk.size()));
        }
        ZipClose(zip);
    }
    SilentPort port;
    XmlParser parser(&port);
    parser.LoadZipXml(data, size);
    return 0;
}
