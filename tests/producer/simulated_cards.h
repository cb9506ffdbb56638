// Two simulated light-controller cards in the simulator process, each with its identity, its
// GenCP manifest and its zipped description, and the producer pointed at them.
#pragma once

#include "producer/producer_test_support.h"
#include "simulator_process.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The path and location become part of the simulator's start arguments, while the serial and user
// name are written to registers, where TextField gives them 64 bytes each.
struct SimulatedCard {
    std::string path;
    std::string location;
    std::string serial;
    std::string user;
};

// This card is handed to the simulator first, so the start order follows neither path nor
// location.
const SimulatedCard kCardAt300 = {"/dev/nivra-lc1", "300", "SN300", "left ring"};
const SimulatedCard kCardAt100 = {"/dev/nivra-lc0", "100", "SN100", "bar light"};
// The manifest entry and DescriptionReads use this constant, but the command that stores the
// description spells it out as 100000; the two must change together.
const uint64_t kCardDescriptionAddress = 0x100000;

inline std::string HexOf(const std::string& bytes) {
    std::string hex;
    char pair[3];
    // The unsigned type matters: as a signed char, byte 0x80 would widen to ffffff80 and the
    // two-digit buffer would hold "ff".
    for (unsigned char byte : bytes) {
        snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    return hex;
}

// The bytes of a hex text as the simulator's commands answer them.
inline std::vector<uint8_t> BytesOfHex(const std::string& hex) {
    // Digits are taken in pairs, so "0aff" gives 10 and 255, and an odd last digit is dropped.
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string BigEndianHex(uint64_t value, int nBytes) {
    std::string bytes;
    // Starts with the highest byte: 0x2000 in 8 bytes becomes "0000000000002000". nBytes may be at
    // most 8, since a larger shift would exceed the width of value.
    for (int i = nBytes - 1; i >= 0; --i) bytes += static_cast<char>(value >> (8 * i));
    return HexOf(bytes);
}

inline std::string TextField(const std::string& text) {
    std::string field = text;
    // Pads with zeros or cuts to 64 bytes, so the hex text has 128 digits whatever the input. A
    // text of 64 characters or more leaves no ending zero.
    field.resize(64, '\0');
    return HexOf(field);
}

// Writes one card's identity texts, manifest and description into the simulator's registers.
inline void ConfigureCard(const SimulatorProcess& simulator, const SimulatedCard& card,
                          const std::string& description) {
    const std::string& p = card.path;
    simulator.Command("set " + p + " 44 " + TextField("LC-4000"));
    simulator.Command("set " + p + " 144 " + TextField(card.serial));
    simulator.Command("set " + p + " 4 " + TextField("Nivra"));
    simulator.Command("set " + p + " c4 " + TextField("2.1.0"));
    simulator.Command("set " + p + " 184 " + TextField(card.user));
    // The register at 0x1d0 points to the manifest at 0x2000. That begins with an 8-byte entry
    // count, here 1, so the first entry starts at 0x2008. Addresses in these commands are hex
    // without a prefix.
    simulator.Command("set " + p + " 1d0 " + BigEndianHex(0x2000, 8));
    simulator.Command("set " + p + " 2000 " + BigEndianHex(1, 8));
    // Comes to 0x01010400. In the entry it follows the 4-byte version and precedes the 8-byte
    // address and 8-byte size, 24 bytes in all.
    const uint32_t nSchema = (1u << 24) | (1u << 16) | (1u << 10);
    simulator.Command("set " + p + " 2008 " + BigEndianHex(0x01000000, 4) + BigEndianHex(nSchema, 4) +
                      BigEndianHex(kCardDescriptionAddress, 8) + BigEndianHex(description.size(), 8));
    simulator.Command("set " + p + " 100000 " + HexOf(description));
}

// The simulator with both cards, a private cache and log folder, and the producer pointed at it.
class SimulatedCards {
public:
    SimulatedCards()
        : simulator(
              {kCardAt300.path + ":" + kCardAt300.location + ":4", kCardAt100.path + ":" + kCardAt100.location + ":4"}),
          folder(std::filesystem::temp_directory_path() /
                 ("lc-road-" + std::to_string(getpid()) + "-" + std::to_string(s_nNext++))) {
        // The simulator is already running here, because members are initialised in declaration
        // order before the body.
        std::filesystem::create_directories(folder / "cache");
        const std::string zip = (folder / "card-description.zip").string();
        PythonScriptOutput("make_card_description.py", zip);
        description = FileBytes(zip);
        ConfigureCard(simulator, kCardAt300, description);
        ConfigureCard(simulator, kCardAt100, description);
        // The environment belongs to the whole process, so a second SimulatedCards alive at the
        // same time would redirect the producer to itself, and the first one destroyed would clear
        // the variables for both.
        setenv("NIVRA_LC_DRIVER_SOCKET", simulator.SocketPath().c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder / "cache").c_str(), 1);
    }

    ~SimulatedCards() {
        // The body runs before the members are destroyed, so the variables are gone before the
        // simulator and its socket are.
        unsetenv("NIVRA_LC_DRIVER_SOCKET");
        unsetenv("XDG_CACHE_HOME");
        std::filesystem::remove_all(folder);
    }

    SimulatedCards(const SimulatedCards&) = delete;
    SimulatedCards& operator=(const SimulatedCards&) = delete;

    // READMEM commands that fetched the start of the card's description, over all cards.
    int DescriptionReads() const {
        const std::string frames = simulator.Command("frames");
        // In a frame's hex text, digits 4 to 11 are the command id 0800 and the length 000c, 12
        // bytes. The request id follows, and digits 16 to 31 are the address. A description read
        // in several pieces counts once, since later pieces start at higher addresses.
        const std::string needle = "0800000c";
        const std::string address = BigEndianHex(kCardDescriptionAddress, 8);
        int nCount = 0;
        size_t nStart = 0;
        while (nStart < frames.size()) {
            size_t nEnd = frames.find('\n', nStart);
            if (nEnd == std::string::npos) nEnd = frames.size();
            const std::string frame = frames.substr(nStart, nEnd - nStart);
            // The length check comes first, so a frame too short to hold an address is skipped
            // before substr is asked for a position past its end.
            if (frame.size() >= 32 && frame.substr(4, 8) == needle && frame.substr(16, 16) == address) ++nCount;
            nStart = nEnd + 1;
        }
        return nCount;
    }

    SimulatorProcess simulator;
    std::filesystem::path folder;
    std::string description;

private:
    static inline int s_nNext = 0;
};
