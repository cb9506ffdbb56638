#include "display/jpeg_decoder.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "display/picture_pixels.h"
#include "display/picture_refusals.h"

namespace {

// Every scan of a progressive or multi-scan file is a pass over all the blocks of its component(s),
// however few bytes it holds: on a 4096 x 4096 picture some 9 ms each, so that 500 scans of 50 KB
// take 5 s. libjpeg's own progression writes 10 scans for a colour picture and 18 for four
// components, and other encoders fewer; past 100 a file is work without picture.
constexpr int kMaxScans = 100;

// A damaged but sound picture says a few corrupt places (cut short, stray bytes before a marker);
// a stream of garbage says one for nearly every block, or every coefficient of a bogus scan.
constexpr int kMaxWarnings = 100;

// The bytes per pixel column of the rows the library keeps at once: four components of up to 32
// rows each (8 times a sampling factor of up to 4), three times over (the context rows and the
// upsampled ones).
constexpr std::uint64_t kRowBytesPerColumn = 4u * 32u * 3u;

// Rows handed to the library at once: fewer calls, and the whole row group of a subsampled picture.
constexpr int kRowsPerRead = 16;

std::string Refusal(const char* text, const std::string& reason) {
    return reason.empty() ? std::string(text) : std::string(text) + picture_refusals::kReasonSeparator + reason;
}

// The colour of an Adobe CMYK sample pair as such files store them (inverted: 255 is no ink).
unsigned char Inked(unsigned int sample, unsigned int black) {
    return static_cast<unsigned char>((sample * black + 127u) / 255u);
}

}  // namespace

// The library's state and what ended its work. It lives on the heap, as the library keeps
// pointers into it, and every library call runs under a return point of its own: the library's
// errors, our limits and libjpeg's warnings past their bound come back there by longjmp, through
// library frames only.
struct JpegReader::Session {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf back{};
    int warnings = 0;
    bool cmyk = false;
    bool over_memory = false;
    bool size_refused = false;
    char reason[JMSG_LENGTH_MAX] = {};  // what stopped the library, in its words or ours
    unsigned char* pixels = nullptr;    // the rows being decoded

    Session() {
        info.err = jpeg_std_error(&errors);
        errors.error_exit = &LeaveOnError;
        errors.emit_message = &CountWarning;
        errors.output_message = [](j_common_ptr) {};
        progress.progress_monitor = &LimitScans;
        info.client_data = this;
    }
    ~Session() { jpeg_destroy_decompress(&info); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    static Session& Of(j_common_ptr common) { return *static_cast<Session*>(common->client_data); }

    // Back to the return point; nothing on the way has a destructor to run.
    [[noreturn]] void Leave() { std::longjmp(back, 1); }

    [[noreturn]] static void LeaveOnError(j_common_ptr common) {
        Session& session = Of(common);
        (*common->err->format_message)(common, session.reason);
        // A side of no pixels or beyond the library's 65500 is the picture's size at fault.
        session.size_refused = common->err->msg_code == JERR_EMPTY_IMAGE || common->err->msg_code == JERR_IMAGE_TOO_BIG;
        // The library's memory is only ever refused by the bound set before its work.
        session.over_memory =
            common->err->msg_code == JERR_NO_BACKING_STORE || common->err->msg_code == JERR_OUT_OF_MEMORY;
        session.Leave();
    }

    // Level -1 is a warning: corrupt data the library worked around; higher levels are traces.
    static void CountWarning(j_common_ptr common, int level) {
        Session& session = Of(common);
        if (level >= 0 || ++session.warnings <= kMaxWarnings) return;
        std::snprintf(session.reason, sizeof session.reason, "JPEG数据损坏超过%d处", kMaxWarnings);
        session.Leave();
    }

    // Called before each step of reading the input, so also before each scan.
    static void LimitScans(j_common_ptr common) {
        if (reinterpret_cast<j_decompress_ptr>(common)->input_scan_number <= kMaxScans) return;
        Session& session = Of(common);
        std::snprintf(session.reason, sizeof session.reason, "JPEG扫描超过%d次", kMaxScans);
        session.Leave();
    }

    bool ReadHeader(const unsigned char* data, std::size_t size) {
        if (setjmp(back) != 0) return false;
        jpeg_create_decompress(&info);
        info.progress = &progress;
        jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
        if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) return false;
        switch (info.jpeg_color_space) {
        case JCS_GRAYSCALE:
        case JCS_RGB:
        case JCS_YCbCr: info.out_color_space = JCS_EXT_RGBA; return true;
        case JCS_CMYK:
        case JCS_YCCK:
            info.out_color_space = JCS_CMYK;
            cmyk = true;
            return true;
        default: return false;
        }
    }

    // What the library keeps of a picture whose scans it reads before any row is made: the
    // coefficients of every block, 64 of two bytes each, of every component padded to whole MCUs.
    std::uint64_t CoefficientBytes() {
        if (!jpeg_has_multiple_scans(&info)) return 0;
        std::uint64_t bytes = 0;
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info& component = info.comp_info[c];
            const auto padded = [](std::uint64_t blocks, std::uint64_t unit) {
                return (blocks + unit - 1) / unit * unit;
            };
            bytes += padded(component.width_in_blocks, component.h_samp_factor) *
                     padded(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
        }
        return bytes;
    }

    // Only what the session holds is read after a return to `back`.
    bool Decode(unsigned char* into, std::uint64_t allowance) {
        pixels = into;
        info.mem->max_memory_to_use = static_cast<long>(allowance > LONG_MAX ? LONG_MAX : allowance);
        if (setjmp(back) != 0) return false;
        jpeg_start_decompress(&info);
        if (info.output_width != info.image_width || info.output_height != info.image_height ||
            info.output_components != 4)
            Leave();
        const std::size_t stride = std::size_t{info.output_width} * 4u;
        JSAMPROW rows[kRowsPerRead];
        while (info.output_scanline < info.output_height) {
            const JDIMENSION first = info.output_scanline;
            const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, info.output_height - first);
            for (JDIMENSION row = 0; row < count; ++row) rows[row] = pixels + (first + row) * stride;
            if (jpeg_read_scanlines(&info, rows, count) == 0) Leave();
        }
        if (cmyk) {
            unsigned char* const end = pixels + stride * info.output_height;
            for (unsigned char* pixel = pixels; pixel != end; pixel += 4) {
                const unsigned int black = pixel[3];
                pixel[0] = Inked(pixel[0], black);
                pixel[1] = Inked(pixel[1], black);
                pixel[2] = Inked(pixel[2], black);
                pixel[3] = 255;
            }
        }
        return true;
    }
};

JpegReader::JpegReader(const unsigned char* data, std::size_t size) : session_(std::make_unique<Session>()) {
    if (session_->ReadHeader(data, size)) return;
    if (session_->size_refused) throw std::runtime_error(picture_refusals::kSize);
    throw std::runtime_error(Refusal(picture_refusals::kUndecodable, session_->reason));
}

JpegReader::~JpegReader() = default;

int JpegReader::width() const { return static_cast<int>(session_->info.image_width); }

int JpegReader::height() const { return static_cast<int>(session_->info.image_height); }

std::uint64_t JpegReader::WorkingBytes() const {
    // The rows of an MCU row of every component at their widest (four components sampled up to
    // four times, in blocks of 8, kept for context and upsampling) and the library's tables.
    const std::uint64_t blocks_wide = (std::uint64_t{session_->info.image_width} + 31u) / 32u * 32u;
    return session_->CoefficientBytes() + blocks_wide * kRowBytesPerColumn + (1u << 20);
}

hmi_svg::RgbaImage JpegReader::DecodeRgba(std::uint64_t allowance) {
    if (session_->CoefficientBytes() > allowance) throw std::runtime_error(picture_refusals::kDecoderMemory);
    hmi_svg::RgbaImage image;
    image.width = width();
    image.height = height();
    image.pixels = NewPicturePixels(image.width, image.height);
    if (!session_->Decode(image.pixels.data(), allowance)) {
        if (session_->over_memory) throw std::runtime_error(picture_refusals::kDecoderMemory);
        throw std::runtime_error(Refusal(picture_refusals::kPixelsUnreadable, session_->reason));
    }
    return image;
}
