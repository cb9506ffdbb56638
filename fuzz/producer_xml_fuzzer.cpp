// Card descriptions the producer cannot trust: the load, then the enumeration queries on every
// named element, with registers answered from the input's own bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "XmlParser/XmlParser.h"

namespace {

class InputPort : public IPort {
public:
    InputPort(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    int32_t Read(uint64_t address, void* buffer, uint64_t length) override {
        // The address wraps round the input, so each register has a repeatable value wherever it
        // lies: with 10 input bytes, 4 bytes from address 8 are bytes 8, 9, 0 and 1. An empty
        // input reads as zeros, which also avoids a modulo by zero.
        for (uint64_t i = 0; i < length; ++i)
            static_cast<unsigned char*>(buffer)[i] = size_ == 0 ? 0 : data_[(address + i) % size_];
        return 0;
    }
    // Reports success and drops the data, so a value that was set is not seen by later reads.
    int32_t Write(uint64_t, const void*, uint64_t) override { return 0; }

private:
    // Borrowed from the fuzzer's input, which has to outlive the port.
    const std::uint8_t* data_;
    std::size_t size_;
};

// Walks depth first, a parent's name before its children's. The list is shared by all levels and
// its size is tested before each element, so it never passes 16 names; the root's own name is not
// taken.
void CollectNames(const tinyxml2::XMLElement* element, std::vector<std::string>& names) {
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(); child && names.size() < 16;
         child = child->NextSiblingElement()) {
        if (const char* name = child->Attribute("Name")) names.push_back(name);
        CollectNames(child, names);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputPort port(data, size);
    XmlParser parser(&port);
    if (parser.LoadXml(data, size) != 0) return 0;
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS ||
        document.RootElement() == nullptr)
        return 0;
    std::vector<std::string> names;
    CollectNames(document.RootElement(), names);
    for (const std::string& name : names) {
        char text[16];
        std::int64_t value = 0;
        std::uint32_t count = 0;
        // The first query passes a text buffer and a counter, the second neither, so both forms
        // are run. The value left by them is then written back, or 0 if neither stored one.
        parser.GetEnumValue(name.c_str(), text, sizeof(text), &value, &count, true);
        parser.GetEnumValue(name.c_str(), nullptr, 0, &value, nullptr, false);
        parser.SetEnumValue(name.c_str(), value, true);
    }
    return 0;
}
