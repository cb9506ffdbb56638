// Writes the fuzzers' starting corpora with our own writers: project files saved by the project
// saver, hand-over frames built by the sending side, and Modbus answers encoded by the frame
// codecs in server mode for the request each selector makes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <cmath>

#include "editor/alarm_rules_csv.h"
#include "fuzz/alarm_rules_project.h"
#include "fuzz/modbus_replay_port.h"
#include "fuzz/path_bytes.h"
#include "model/project/project_model.h"
#include "model/project_io/project_saver.h"
#include "model/records/access_config.h"
#include "shell/entry/handover_frame.h"
#include "shell/entry/handover_message.h"

namespace fs = std::filesystem;
using namespace modbus_replay;

namespace {

// The model without the application around it; no edit here needs a role.
class BareModel final : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return true; }
};

// Replaces an existing file, so a second run refreshes the corpus. A failed write throws, and as
// nothing here catches it, the program ends instead of going on with a partial corpus.
void WriteSeed(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

bool WriteProjectSeeds(const fs::path& folder) {
    // The saver works in a subfolder and just the finished .hmi is copied out, so whatever else it
    // may leave beside the project is removed with the folder and never becomes a seed.
    const fs::path scratch = folder / "scratch";
    fs::create_directories(scratch);
    for (int template_number = 0; template_number <= 3; ++template_number) {
        BareModel hmi;
        hmi.CreateFromTemplate(template_number);
        HmiAccessConfig access;
        // Template 1 alone gets accounts, one enabled with an ASCII name and one disabled with a
        // Chinese name, so the corpus holds projects with and without access data.
        if (template_number == 1) {
            access.enabled = true;
            access.accounts.push_back({"admin", std::string(32, 'a'), std::string(64, 'b'), 3, true});
            access.accounts.push_back({"操作员", std::string(32, 'c'), std::string(64, 'd'), 0, false});
        }
        const fs::path saved = scratch / ("template-" + std::to_string(template_number) + ".hmi");
        std::string error;
        if (!SaveProjectFile(hmi, access, saved, error, HmiBackupPolicy{false, 0})) {
            std::fprintf(stderr, "project seed not written: %s\n", error.c_str());
            return false;
        }
        fs::copy_file(saved, folder / saved.filename(), fs::copy_options::overwrite_existing);
    }
    fs::remove_all(scratch);
    return true;
}

void WriteHandoverSeeds(const fs::path& folder) {
    const std::vector<std::pair<char, std::string>> messages = {
        {'E', "/plant/line1.hmi"}, {'R', ""}, {'L', "/工程/灌装线.hmi"}, {'A', "/plant/line 2/😀.hmi"}};
    int index = 0;
    for (const auto& [letter, path] : messages) {
        // The result is dereferenced at once, so each letter and path in the table has to be one
        // that BuildHandoverText accepts.
        const auto text = BuildHandoverText(letter, fs::path(path));
        WriteSeed(folder / ("handover-" + std::to_string(index++)), FrameHandover(kHandoverIdentifier, *text));
    }
    // This frame differs by its identifier and has an empty body.
    WriteSeed(folder / "raise", FrameHandover(kRaiseWindowIdentifier, {}));
}

// The answer a well-behaved device gives to a request: the data after the function code.
std::vector<std::uint8_t> AnswerFor(std::uint8_t function, const std::vector<std::uint8_t>& request) {
    // Reads a big-endian word without a bounds check, so the request must reach at + 1. For the
    // request data 00 10 00 0A, word(0) is 16 and word(2) is 10.
    auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(request[at] << 8 | request[at + 1]); };
    std::vector<std::uint8_t> answer;
    switch (function) {
    case 1:
    case 2: {
        // Bits are rounded up to whole bytes: a count of 10 gives (10 + 7) / 8 = 2, so the answer
        // is 02 5A 5B.
        const std::uint8_t bytes = static_cast<std::uint8_t>((word(2) + 7) / 8);
        answer.push_back(bytes);
        for (std::uint8_t i = 0; i < bytes; ++i) answer.push_back(static_cast<std::uint8_t>(0x5A + i));
        break;
    }
    case 3:
    case 4:
    case 23: {
        const std::uint16_t count = word(2);  // the read count, also for code 23
        // Two bytes per register, so 10 registers give a length byte of 20 and the data 00 10 01
        // 11 and so on. The length is a single byte, which limits the count to 127.
        answer.push_back(static_cast<std::uint8_t>(count * 2));
        for (std::uint16_t i = 0; i < count; ++i) {
            answer.push_back(static_cast<std::uint8_t>(i));
            answer.push_back(static_cast<std::uint8_t>(0x10 + i));
        }
        break;
    }
    // These requests are confirmed by sending their data back unchanged.
    case 5:
    case 6:
    case 22: answer = request; break;
    // Confirmed by the first four bytes alone, the start address and the count, without the
    // written values.
    case 15:
    case 16: answer.assign(request.begin(), request.begin() + 4); break;
    case 7: answer = {0x6D}; break;
    case 8:
        answer.assign(request.begin(), request.begin() + 2);
        // The two-byte sub-function is already in the answer. Data longer than one word is echoed
        // after it; a shorter request gets a fixed word instead.
        if (request.size() > 4) {
            answer.insert(answer.end(), request.begin() + 2, request.end());
        } else {
            answer.insert(answer.end(), {0x01, 0x2C});
        }
        break;
    case 11: answer = {0xFF, 0xFF, 0x01, 0x08}; break;
    // The first byte counts those after it, nine here and five for code 17, so a changed answer
    // has to keep its count in step.
    case 12: answer = {9, 0x00, 0x00, 0x01, 0x08, 0x01, 0x21, 0x20, 0x00, 0x40}; break;
    case 17: answer = {5, 'P', 'L', 'C', 0xFF, 0x01}; break;
    case 20: {
        // Holds the place of the total length, which is known once all groups are written.
        answer.push_back(0);
        // The request is a length byte followed by 7-byte groups, each ending in its register
        // count; the bound keeps word(at + 5) inside the request. A group of 2 registers adds 05,
        // 06 and four data bytes, and alone it makes the total 6.
        for (std::size_t at = 1; at + 7 <= request.size(); at += 7) {
            const std::uint16_t registers = word(at + 5);
            answer.push_back(static_cast<std::uint8_t>(1 + registers * 2));
            answer.push_back(0x06);
            for (std::uint16_t i = 0; i < registers * 2; ++i) answer.push_back(static_cast<std::uint8_t>(i));
        }
        answer[0] = static_cast<std::uint8_t>(answer.size() - 1);
        break;
    }
    case 21: answer = request; break;
    // The first word counts the bytes after it, 6, and the second the values that follow, 2.
    case 24: answer = {0x00, 0x06, 0x00, 0x02, 0x01, 0xB8, 0x12, 0x84}; break;
    case 43:
        // Repeats the code the request asked for, or 1 if it has none. Two objects follow, each an
        // id, a length and its text, so the lengths 5 and 3 must match the letters behind them.
        answer = {0x0E, request.size() > 1 ? request[1] : std::uint8_t{1},
                  0x01, 0x00,
                  0x00, 0x02,
                  0x00, 0x05,
                  'N',  'i',
                  'v',  'r',
                  'a',  0x01,
                  0x03, 'H',
                  'M',  'I'};
        break;
    default: break;
    }
    // Still empty for a function code without a case above.
    return answer;
}

// One seed per framing and request: the request is captured from the client, the answer
// encoded by a server-mode frame of the same framing.
bool WriteModbusSeeds(const fs::path& folder) {
    int written = 0;
    for (std::uint8_t framing = 0; framing < kFramings; ++framing) {
        for (std::uint8_t selector = 0; selector < kRequests; ++selector) {
            // The layout the reply fuzzer takes apart again: framing, selector, then two
            // big-endian words. They must stay equal to the 0x0010 and 0x000A passed to both
            // Request calls below, or the stored answer belongs to another request.
            const std::uint8_t header[kInputHeaderBytes] = {framing, selector, 0x00, 0x10, 0x00, 0x0A};
            // The port starts with no answer, since this first round just records what the client
            // sends. The pointer is kept to read that request back while the client is alive.
            ReplayPort* port = new ReplayPort(static_cast<Framing>(framing), {});
            ModbusClientPort client(port);
            ReplyBuffers out;
            Request(client, selector, 0x0010, 0x000A, out);
            // Nothing was sent for this pair of framing and selector, so there is nothing to
            // answer; the pair is skipped without counting as a failure.
            if (port->request().empty()) continue;

            std::unique_ptr<ModbusFramePrivate> server(NewFrame(static_cast<Framing>(framing)));
            // Set before readBuffer, so that the codec takes the buffer as a request and later
            // writes an answer.
            server->serverMode = true;
            std::copy(port->request().begin(), port->request().end(), server->buffer.get());
            server->length = static_cast<std::uint16_t>(port->request().size());
            std::uint8_t unit = 0;
            std::uint8_t function = 0;
            std::uint8_t data[600];
            std::uint16_t length = 0;
            if (server->readBuffer(&unit, &function, data, sizeof data, &length) != StatusGood) return false;
            const std::vector<std::uint8_t> answer =
                AnswerFor(function, std::vector<std::uint8_t>(data, data + length));
            // The answer goes into the same frame buffer that held the request, which is why the
            // request's data was first copied out to a separate array.
            if (server->writeBuffer(unit, function, answer.data(), static_cast<std::uint16_t>(answer.size())) !=
                StatusGood)
                return false;

            // Header first, then the whole encoded frame, as the fuzzer splits its input at
            // kInputHeaderBytes.
            std::vector<std::uint8_t> seed(header, header + kInputHeaderBytes);
            seed.insert(seed.end(), server->buffer.get(), server->buffer.get() + server->length);
            WriteSeed(folder / ("reply-" + std::to_string(framing) + "-" + std::to_string(selector)), seed);

            // The seed must decode: a corpus of refused answers would only test the refusals.
            ReplayPort* replay =
                new ReplayPort(static_cast<Framing>(framing), std::span(seed).subspan(kInputHeaderBytes));
            ModbusClientPort check(replay);
            const ModbusStatus status = Request(check, selector, 0x0010, 0x000A, out);
            // A refused seed is reported but stays in the corpus and still counts as written; the
            // two numbers printed are those in its file name.
            if (status != StatusGood)
                std::fprintf(stderr, "modbus seed %u-%u is refused: %s\n", framing, selector, check.lastErrorText());
            ++written;
        }
    }
    // Fails only if no pair produced a request at all.
    return written > 0;
}

// The default outline, a square with a square hole, a curved 128-point ring with eight holes and
// an open polyline.
void WritePathMeshSeeds(const fs::path& folder) {
    // Path 0 keeps its default points. Coordinates must stay within 0 to 100, because
    // AppendPathBytes scales them to 16 bits: 100 becomes 65535 and 25 becomes 16384.
    std::vector<HmiCustomPath> paths(4);
    paths[1].points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    paths[1].holes.resize(1);
    paths[1].holes[0].points = {{25, 25}, {75, 25}, {75, 75}, {25, 75}};
    paths[2].points.clear();
    for (int i = 0; i < 128; ++i) {
        // One full turn in 128 steps; a radius of 48 around (50, 50) keeps the ring between 2 and
        // 98, inside the box.
        const float angle = static_cast<float>(i) * 6.2831853f / 128.0f;
        paths[2].points.push_back({50 + 48 * std::cos(angle), 50 + 48 * std::sin(angle)});
    }
    for (std::size_t i = 0; i < 128; ++i) {
        const HmiPathPoint& a = paths[2].points[i];
        // The modulo joins point 127 back to point 0, so there is one curve per point, as the byte
        // format expects. The control points lie at one and two thirds of each edge.
        const HmiPathPoint& b = paths[2].points[(i + 1) % 128];
        paths[2].curves.push_back(
            {true, a.x + (b.x - a.x) / 3, a.y + (b.y - a.y) / 3, a.x + 2 * (b.x - a.x) / 3, a.y + 2 * (b.y - a.y) / 3});
    }
    for (int h = 0; h < 8; ++h) {
        HmiCustomPath hole;
        // Four columns at 30, 44, 58 and 72 and two rows at 40 and 60. The holes are 8 wide, so
        // neighbours in a row stay 6 apart, and all of them lie well inside the ring.
        const float cx = 30.0f + 14.0f * static_cast<float>(h % 4);
        const float cy = h < 4 ? 40.0f : 60.0f;
        hole.points = {{cx - 4, cy - 4}, {cx + 4, cy - 4}, {cx + 4, cy + 4}, {cx - 4, cy + 4}};
        paths[2].holes.push_back(hole);
    }
    // Default points again, differing from path 0 in the closed flag alone.
    paths[3].closed = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::vector<std::uint8_t> bytes;
        AppendPathBytes(bytes, paths[i], true);
        WriteSeed(folder / ("path-" + std::to_string(i)), bytes);
    }
}

}  // namespace

// Exports of the fixture project's rules: a bit alarm, comparisons with a constant and with a
// tag, texts with quotes, commas, blanks and formula starts; once more without the colour column
// as older files have it.
bool WriteAlarmRulesCsvSeeds(const fs::path& folder) {
    // The changes below are made to this local list and need the fixture to supply at least three
    // rules.
    std::vector<HmiAlarmRule> rules = alarm_rules_project::Rules();
    rules[0].group = "=SUM(A1)";
    rules[0].content = "温度过高, \"注意\"";
    rules[1].compare_operator = 3;
    rules[1].compare_constant = -12.5e-3;
    rules[2].group = "'+1";
    rules[2].content = " @报警\t";
    // The highest bit of a 32-bit word.
    rules[2].bit_index = 31;
    rules[2].severity = 3;
    rules[2].content_color = 0x80402010u;
    // Numbers at the edges: an id one below the largest signed 32-bit value and a constant far
    // beyond the range of a float, both of which have to pass through the text form.
    HmiAlarmRule by_address;
    by_address.id = 2147483646;
    by_address.tag_id = 4;
    by_address.compare_source = 0;
    by_address.bit_alarm = false;
    by_address.compare_constant = 1e300;
    rules.push_back(by_address);
    std::string text;
    std::string error;
    if (!hmi::BuildAlarmRulesCsv(rules, alarm_rules_project::Tags(), text, error)) {
        std::fprintf(stderr, "alarm rules seed not written: %s\n", error.c_str());
        return false;
    }
    WriteSeed(folder / "rules.csv", std::vector<std::uint8_t>(text.begin(), text.end()));
    std::string older;
    for (std::size_t line = 0; line < text.size();) {
        const std::size_t end = text.find("\r\n", line);
        // Cuts each line at its last comma, which drops the last column: "a,b,c" becomes "a,b".
        // Commas inside earlier quoted texts do no harm, but the last column must hold none, and
        // each line, the final one included, must end in \r\n with no such break inside a field.
        older += text.substr(line, text.rfind(',', end) - line) + "\r\n";
        line = end + 2;
    }
    WriteSeed(folder / "rules-older.csv", std::vector<std::uint8_t>(older.begin(), older.end()));
    return true;
}

// Files are numbered in list order, so inserting a text in the middle shifts the names of those
// after it.
void WriteTextSeeds(const fs::path& folder, std::initializer_list<std::string_view> texts) {
    int index = 0;
    for (const std::string_view text : texts)
        WriteSeed(folder / ("text-" + std::to_string(index++)), std::vector<std::uint8_t>(text.begin(), text.end()));
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seed_writer CORPUS_FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    // Made first because WriteSeed does not create folders; existing ones are kept. The names must
    // match the folders passed to the writers below.
    for (const char* target : {"project_reader", "handover_message", "modbus_reply", "path_mesh", "alarm_rules_csv",
                               "direct_address", "component_name"})
        fs::create_directories(root / target);
    WriteHandoverSeeds(root / "handover_message");
    WritePathMeshSeeds(root / "path_mesh");
    // The address seeds start with the numbering byte: 'h' decimal, 'E' hexadecimal after one letter.
    WriteTextSeeds(root / "direct_address", {"hD0099", "EX0F", "h 4x 10", "hhd20", "EWff", "h1x999999999"});
    WriteTextSeeds(root / "component_name", {"泵站", "Valve.v2", "COM1x", "motor 3"});
    // The first writer to fail stops the ones after it and gives exit code 1, while seeds already
    // written stay on disk. Wrong usage gives 2.
    if (!WriteProjectSeeds(root / "project_reader") || !WriteModbusSeeds(root / "modbus_reply") ||
        !WriteAlarmRulesCsvSeeds(root / "alarm_rules_csv"))
        return 1;
    return 0;
}
