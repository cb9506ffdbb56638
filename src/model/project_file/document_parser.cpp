#include "model/project_file/document_parser.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "model/project_file/document_syntax_error.h"
#include "model/text/strict_utf8.h"

namespace {

using Kind = DocumentValue::Kind;

static_assert(std::endian::native == std::endian::little,
              "the string scan finds the first special byte by counting trailing zero bits");

[[noreturn]] void Fail(const char* what) { throw std::runtime_error(what); }

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// High bit set in the lowest byte of `word` below `bound` (at most 0x80); bytes above that
// lowest one may be marked falsely, which is why only the lowest marked byte is used.
constexpr std::uint64_t BytesBelow(std::uint64_t word, std::uint8_t bound) {
    return (word - kOnes * bound) & ~word & kHighBits;
}

constexpr std::uint64_t BytesEqual(std::uint64_t word, std::uint8_t byte) {
    return BytesBelow(word ^ (kOnes * byte), 1);
}

// The first quote, backslash, control byte or non-ASCII byte from `at` on, or `end`: sixteen or
// eight bytes at a time.
const unsigned char* SkipPlainBytes(const unsigned char* at, const unsigned char* end) {
#if defined(__SSE2__)
    while (end - at >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Compared as signed bytes, every byte from 0x80 on is below 0x20 as well.
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, _mm_set1_epi8('"')), _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'))),
            _mm_cmplt_epi8(chunk, _mm_set1_epi8(0x20)));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(special));
        if (mask != 0) return at + std::countr_zero(mask);
        at += 16;
    }
#endif
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof(word));
        const std::uint64_t special =
            BytesEqual(word, '"') | BytesEqual(word, '\\') | BytesBelow(word, 0x20) | (word & kHighBits);
        if (special != 0) return at + std::countr_zero(special) / 8;
        at += 8;
    }
    while (at != end && *at != '"' && *at != '\\' && *at >= 0x20 && *at < 0x80) ++at;
    return at;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

bool SameKey(const DocumentValue& a, const DocumentValue& b) {
    return a.size == b.size && SameBytes(a.text, b.text, a.size);
}

// Marks every key that a later key of the same object repeats. Small objects compare each pair;
// larger ones sort their keys, so that no object, however many keys it holds, costs more than
// sorting them.
void ShadowRepeatedKeys(DocumentValue* keys, std::size_t count) {
    if (count < 2) return;
    if (count <= 8) {
        for (std::size_t i = 1; i < count; ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                if (SameKey(keys[j], keys[i])) keys[j].kind = Kind::kShadowedKey;
            }
        }
        return;
    }
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Stable: equal keys stay in file order, the last of them last.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::string_view(keys[a].text, keys[a].size) < std::string_view(keys[b].text, keys[b].size);
    });
    for (std::size_t i = 1; i < count; ++i) {
        if (SameKey(keys[order[i - 1]], keys[order[i]])) keys[order[i - 1]].kind = Kind::kShadowedKey;
    }
}

// The keys of `shape` are those of the pending members, which alternate keys and values.
bool HasKeysOf(const DocumentValue& shape, const DocumentValue* members, std::size_t count) {
    if (shape.elements == nullptr || shape.size != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!SameKey(shape.elements[i], members[2 * i])) return false;
    }
    return true;
}

// The power of ten of the first significant digit of a number that has one; out of double range,
// at least 0 means too large and below 0 too small.
long long DecimalExponent(const unsigned char* at, const unsigned char* end) {
    const auto peek = [&] { return at != end ? *at : 0; };
    const unsigned char* digits = at;
    while (IsDigit(peek())) ++at;
    long long exponent = at - digits - 1;
    if (*digits == '0' && peek() == '.') {
        ++at;
        const unsigned char* first = at;
        while (peek() == '0') ++at;
        exponent = -(at - first) - 1;
    }
    while (IsDigit(peek()) || peek() == '.') ++at;
    if (peek() != 'e' && peek() != 'E') return exponent;
    ++at;
    const bool negative = peek() == '-';
    if (peek() == '-' || peek() == '+') ++at;
    long long power = 0;
    constexpr long long kSaturated = 1000000000;
    for (; IsDigit(peek()); ++at) power = std::min(kSaturated, power * 10 + (*at - '0'));
    return exponent + (negative ? -power : power);
}

class DocumentParser {
public:
    DocumentParser(std::string_view text, DocumentArena& arena)
        : at_(reinterpret_cast<const unsigned char*>(text.data())), end_(at_ + text.size()), arena_(arena) {}
    DocumentParser(const DocumentParser&) = delete;
    DocumentParser& operator=(const DocumentParser&) = delete;
    ~DocumentParser() {
        if (pending_ != nullptr) arena_.Release(pending_, pending_capacity_ * sizeof(DocumentValue));
    }

    ParsedDocumentText Parse();
    // Where reading stands, from the start of the text.
    std::size_t Offset(std::string_view text) const {
        return static_cast<std::size_t>(at_ - reinterpret_cast<const unsigned char*>(text.data()));
    }

private:
    struct OpenContainer {
        std::size_t first_pending;
        bool object;
    };

    void SkipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    void Expect(unsigned char c) {
        if (at_ == end_ || *at_ != c) Fail("syntax error in project file");
        ++at_;
    }

    void Push(const DocumentValue& value) {
        if (pending_size_ == pending_capacity_) GrowPending();
        pending_[pending_size_++] = value;
    }
    void GrowPending();

    // Opens a container; true when it is empty and closed at once.
    bool Open(bool object) {
        if (depth_ == kMaxDocumentDepth) Fail("project file nested too deeply");
        open_[depth_++] = {pending_size_, object};
        ++at_;
        SkipSpace();
        if (at_ == end_ || *at_ != (object ? '}' : ']')) return false;
        ++at_;
        Close();
        return true;
    }
    void Close();
    DocumentValue* Allocate(std::size_t values) {
        return static_cast<DocumentValue*>(arena_.Allocate(values * sizeof(DocumentValue), alignof(DocumentValue)));
    }
    // A member's key and colon; the values of the root object's members each get a section.
    void Key();

    DocumentValue String();
    DocumentValue EscapedString(const unsigned char* start);
    std::uint32_t EscapedCodePoint();
    std::uint32_t HexQuad();
    DocumentValue Number();
    DocumentValue Real(const unsigned char* start, bool negative);

    const unsigned char* at_;
    const unsigned char* end_;
    DocumentArena& arena_;

    // Values of the containers still open, each container's after its parent's.
    DocumentValue* pending_ = nullptr;
    std::size_t pending_size_ = 0;
    std::size_t pending_capacity_ = 0;

    OpenContainer open_[kMaxDocumentDepth];
    int depth_ = 0;
    // The keys of the object closed last at each depth.
    DocumentValue last_shape_[kMaxDocumentDepth] = {};
    std::string decoded_;
    std::vector<std::size_t> member_sections_;
};

ParsedDocumentText DocumentParser::Parse() {
    if (end_ - at_ >= 3 && at_[0] == 0xef && at_[1] == 0xbb && at_[2] == 0xbf) at_ += 3;
    SkipSpace();
    // Each step reads one value, or closes a container, then the separator after it.
    for (;;) {
        if (at_ == end_) Fail("project file ends early");
        switch (*at_) {
        case '{':
            if (Open(true)) break;
            Key();
            continue;
        case '[':
            if (Open(false)) break;
            continue;
        case '"': Push(String()); break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': Push(Number()); break;
        case 't':
        case 'f':
        case 'n':
            // Switches are the integers 0 and 1; a JSON false would read as a non-number (INT_MAX)
            // and turn a switch on.
            Fail("value kind not used by project files");
        default: Fail("syntax error in project file");
        }
        // After a value: the next element, the end of its container or the end of the text.
        for (;;) {
            SkipSpace();
            if (depth_ == 0) {
                if (at_ != end_) Fail("text after the project document");
                auto* root =
                    static_cast<DocumentValue*>(arena_.Allocate(sizeof(DocumentValue), alignof(DocumentValue)));
                *root = pending_[0];
                return {root, std::move(member_sections_)};
            }
            if (depth_ == 1 && open_[0].object) arena_.EndSection();
            if (at_ == end_) Fail("project file ends early");
            const bool object = open_[depth_ - 1].object;
            if (*at_ == ',') {
                ++at_;
                SkipSpace();
                if (object) Key();
                break;
            }
            Expect(object ? '}' : ']');
            Close();
        }
    }
}

void DocumentParser::GrowPending() {
    // Always larger than a block, so the buffer has blocks of its own and is freed as it grows.
    const std::size_t capacity = std::max<std::size_t>(4096, pending_capacity_ * 2);
    auto* grown =
        static_cast<DocumentValue*>(arena_.Allocate(capacity * sizeof(DocumentValue), alignof(DocumentValue)));
    if (pending_size_ > 0) std::memcpy(grown, pending_, pending_size_ * sizeof(DocumentValue));
    if (pending_ != nullptr) arena_.Release(pending_, pending_capacity_ * sizeof(DocumentValue));
    pending_ = grown;
    pending_capacity_ = capacity;
}

void DocumentParser::Close() {
    const OpenContainer container = open_[--depth_];
    const DocumentValue* pending = pending_ + container.first_pending;
    const std::size_t count = pending_size_ - container.first_pending;
    pending_size_ = container.first_pending;
    DocumentValue value;
    value.kind = container.object ? Kind::kObject : Kind::kArray;
    value.size = static_cast<std::uint32_t>(container.object ? count / 2 : count);
    value.elements = nullptr;
    if (count == 0) {
        Push(value);
        return;
    }
    if (!container.object) {
        auto* run = Allocate(count);
        std::memcpy(run, pending, count * sizeof(DocumentValue));
        value.elements = run;
        Push(value);
        return;
    }
    // Objects at the same depth are mostly records of one collection: the last one's keys are
    // reused when they are the same.
    DocumentValue& shape = last_shape_[depth_];
    if (!HasKeysOf(shape, pending, value.size)) {
        auto* keys = Allocate(value.size);
        for (std::size_t i = 0; i < value.size; ++i) keys[i] = pending[2 * i];
        ShadowRepeatedKeys(keys, value.size);
        shape.size = value.size;
        shape.elements = keys;
    }
    auto* run = Allocate(value.size + 1);
    run[0] = shape;
    for (std::size_t i = 0; i < value.size; ++i) run[i + 1] = pending[2 * i + 1];
    value.elements = run;
    Push(value);
}

void DocumentParser::Key() {
    Push(String());
    SkipSpace();
    Expect(':');
    SkipSpace();
    if (depth_ == 1) {
        member_sections_.push_back(arena_.BeginSection());
        // Keys are shared within a section only: a released section takes its keys with it.
        for (DocumentValue& shape : last_shape_) shape.elements = nullptr;
    }
}

DocumentValue DocumentParser::String() {
    Expect('"');
    const unsigned char* start = at_;
    // A local cursor stays in a register through the scan.
    const unsigned char* at = at_;
    for (;;) {
        at = SkipPlainBytes(at, end_);
        if (at == end_) Fail("project file ends inside a string");
        const unsigned char c = *at;
        if (c == '"') break;
        if (c == '\\') {
            at_ = at;
            return EscapedString(start);
        }
        if (c < 0x20) Fail("control character in a string");
        const std::size_t length = StrictUtf8SequenceLength(at, end_);
        if (length == 0) Fail("string is not UTF-8");
        at += length;
    }
    const std::size_t size = static_cast<std::size_t>(at - start);
    if (size > std::numeric_limits<std::uint32_t>::max()) throw DocumentTooLarge();
    at_ = at + 1;
    DocumentValue value;
    value.kind = Kind::kString;
    value.size = static_cast<std::uint32_t>(size);
    value.text = reinterpret_cast<const char*>(start);
    return value;
}

// The rest of a string from its first escape on, decoded into the arena.
DocumentValue DocumentParser::EscapedString(const unsigned char* start) {
    decoded_.assign(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(at_));
    for (;;) {
        if (at_ == end_) Fail("project file ends inside a string");
        const unsigned char c = *at_;
        if (c == '"') break;
        if (c == '\\') {
            EncodeUtf8(EscapedCodePoint(), decoded_);
        } else if (c < 0x20) {
            Fail("control character in a string");
        } else if (c < 0x80) {
            decoded_ += static_cast<char>(c);
            ++at_;
        } else {
            const std::size_t length = StrictUtf8SequenceLength(at_, end_);
            if (length == 0) Fail("string is not UTF-8");
            decoded_.append(reinterpret_cast<const char*>(at_), length);
            at_ += length;
        }
    }
    ++at_;
    return CopiedString(decoded_, arena_);
}

// One escape, the backslash included; a high surrogate takes the low one that must follow.
std::uint32_t DocumentParser::EscapedCodePoint() {
    ++at_;
    if (at_ == end_) Fail("project file ends inside a string");
    const unsigned char c = *at_++;
    switch (c) {
    case '"':
    case '\\':
    case '/': return c;
    case 'b': return '\b';
    case 'f': return '\f';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    case 'u': break;
    default: Fail("unknown escape in a string");
    }
    const std::uint32_t code = HexQuad();
    if (code >= 0xdc00 && code <= 0xdfff) Fail("low surrogate without a high one");
    if (code < 0xd800 || code > 0xdbff) return code;
    if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') Fail("high surrogate without a low one");
    at_ += 2;
    const std::uint32_t low = HexQuad();
    if (low < 0xdc00 || low > 0xdfff) Fail("high surrogate without a low one");
    return 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
}

std::uint32_t DocumentParser::HexQuad() {
    if (end_ - at_ < 4) Fail("project file ends inside a string");
    std::uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        const unsigned char c = *at_++;
        std::uint32_t digit = 0;
        if (IsDigit(c)) {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            Fail("bad unicode escape in a string");
        }
        code = code * 16 + digit;
    }
    return code;
}

DocumentValue DocumentParser::Number() {
    const unsigned char* start = at_;
    const bool negative = *at_ == '-';
    if (negative) ++at_;
    if (at_ == end_ || !IsDigit(*at_)) Fail("syntax error in a number");
    // A leading zero ends the integer part: what follows it must be a fraction, an exponent or a
    // separator.
    std::uint64_t magnitude = 0;
    int digits = 0;
    if (*at_ == '0') {
        ++at_;
    } else {
        while (at_ != end_ && IsDigit(*at_)) {
            magnitude = magnitude * 10 + (*at_++ - '0');
            ++digits;
        }
    }
    if (at_ != end_ && (*at_ == '.' || *at_ == 'e' || *at_ == 'E')) return Real(start, negative);

    DocumentValue value;
    value.kind = Kind::kInteger;
    value.size = 0;
    if (digits <= 18) {
        value.integer = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        return value;
    }
    // Longer integers are integers while they fit 64 bits, reals beyond.
    const char* first = reinterpret_cast<const char*>(start);
    const char* last = reinterpret_cast<const char*>(at_);
    if (negative) {
        if (std::from_chars(first, last, value.integer).ec == std::errc()) return value;
    } else {
        std::uint64_t unsigned_value = 0;
        if (std::from_chars(first, last, unsigned_value).ec == std::errc()) {
            if (unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                value.integer = static_cast<std::int64_t>(unsigned_value);
            } else {
                value.kind = Kind::kUnsigned;
                value.unsigned_integer = unsigned_value;
            }
            return value;
        }
    }
    return Real(start, negative);
}

// A number with a fraction or an exponent, or an integer too long for 64 bits. `at_` is anywhere
// inside it after its integer digits' first one.
DocumentValue DocumentParser::Real(const unsigned char* start, bool negative) {
    while (at_ != end_ && IsDigit(*at_)) ++at_;
    if (at_ != end_ && *at_ == '.') {
        ++at_;
        if (at_ == end_ || !IsDigit(*at_)) Fail("syntax error in a number");
        while (at_ != end_ && IsDigit(*at_)) ++at_;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
        ++at_;
        if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
        if (at_ == end_ || !IsDigit(*at_)) Fail("syntax error in a number");
        while (at_ != end_ && IsDigit(*at_)) ++at_;
    }
    DocumentValue value;
    value.kind = Kind::kReal;
    value.size = 0;
    const auto result =
        std::from_chars(reinterpret_cast<const char*>(start), reinterpret_cast<const char*>(at_), value.real);
    if (result.ec == std::errc()) return value;
    // Out of range: too large is refused, too small reads as zero, as the C library reads it.
    if (DecimalExponent(start + (negative ? 1 : 0), at_) >= 0) Fail("number out of double range");
    value.real = negative ? -0.0 : 0.0;
    return value;
}

}  // namespace

ParsedDocumentText ParseDocumentText(std::string_view text, DocumentArena& arena) {
    DocumentParser parser(text, arena);
    try {
        return parser.Parse();
    } catch (const DocumentTooLarge&) {
        throw;
    } catch (const std::runtime_error& fault) {
        throw DocumentSyntaxError(fault.what(), text, parser.Offset(text));
    }
}

DocumentValue CopiedString(std::string_view text, DocumentArena& arena) {
    if (text.size() > std::numeric_limits<std::uint32_t>::max()) throw DocumentTooLarge();
    char* copy = static_cast<char*>(arena.Allocate(std::max<std::size_t>(1, text.size()), 1));
    std::memcpy(copy, text.data(), text.size());
    DocumentValue value;
    value.kind = Kind::kString;
    value.size = static_cast<std::uint32_t>(text.size());
    value.text = copy;
    return value;
}
