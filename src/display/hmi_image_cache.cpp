/*
 * Loads pictures without holding up the caller: the first request for a path leaves an entry that
 * says it is loading and queues the reading and decoding, and later calls pick up the outcome.
 * Finished pixels become textures through the factory's texture maker when it has one, otherwise
 * in bands sent within a time limit per call. A key stays in pending_ until Finish writes its
 * final entry, passing through making_ or uploads_ on the way. Progress depends on repeated calls:
 * Load only collects finished work, while LoadsRunning also takes made textures or sends bands.
 * The texture budget counts finished textures plus bytes reserved for pictures whose texture is
 * still being made.
 */
#include "display/hmi_image_cache.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>
#include <utility>

#include "display/raster_decode.h"
#include "display/svg/svg_render_request.h"
#include "model/logging/hmi_logger.h"
#include "model/storage/image_reference.h"
#include "model/storage/project_picture_read.h"
#include "platform/regular_file_read.h"

namespace {

constexpr const char* kBudgetMessage = "图片纹理缓存超过64MB，请减少图片或刷新";

// A picture file that gave no bytes, in the user's words; `absent` when no file has that name.
struct PictureFileRefusal : std::runtime_error {
    PictureFileRefusal(const char* message, bool absent) : std::runtime_error(message), absent(absent) {}
    // Lets Settle keep quiet about a missing file when the cache's files are optional; other
    // refusals are still logged.
    bool absent;
};

// Keeps the dot and gives an empty string for a name without an extension. The unsigned char
// parameter matters: std::tolower is undefined for the negative values that non-ASCII bytes of a
// name can have as plain char.
std::string LowerExtension(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The size alone tells which limit was hit: by the messages' figures, an SVG of 40 MB gets the 32
// MB text, while one of 300 KB can only have failed the SVG limit.
const char* TooLargeMessage(std::uintmax_t size) {
    return size > HmiImageCache::kMaxFileBytes ? "单张图片文件不能超过32MB" : "SVG文件不能超过256KB";
}

// A project's picture, read by the rule the check and the snapshot read it by.
std::string ReadByProjectRule(const std::filesystem::path& project_file, const std::filesystem::path& path, bool svg) {
    ProjectPictureRead file =
        ReadProjectPicture(project_file, path, svg ? HmiImageCache::kMaxSvgFileBytes : HmiImageCache::kMaxFileBytes);
    switch (file.status) {
    // The explicit move is needed: a member of a local object is not moved by a plain return, so
    // the whole file would be copied.
    case ProjectPictureStatus::kRead: return std::move(file.bytes);
    case ProjectPictureStatus::kAbsent: throw PictureFileRefusal("图片不存在或无法访问", true);
    case ProjectPictureStatus::kUntrusted:
        throw PictureFileRefusal("图片须为当前用户或工程所有者的普通文件，不经链接，所在目录仅其可改", false);
    case ProjectPictureStatus::kNotItsDigest: throw PictureFileRefusal("图片内容与其文件名中的校验值不符", false);
    case ProjectPictureStatus::kTooLarge: throw PictureFileRefusal(TooLargeMessage(file.size), false);
    case ProjectPictureStatus::kNotRead: break;
    }
    throw PictureFileRefusal(svg ? "SVG读取失败或读取期间文件已改变" : "无法解码图片", false);
}

// The whole file of a picture, read on a thread of the cache, by the project's rule when it is one
// of a project's; throws PictureFileRefusal.
std::string ReadPictureFile(const std::filesystem::path& path, bool svg,
                            const std::optional<std::filesystem::path>& project_file) {
    if (project_file) return ReadByProjectRule(*project_file, path, svg);
    using hmi::platform::RegularFileStatus;
    hmi::platform::RegularFileRead file =
        hmi::platform::ReadRegularFile(path, svg ? HmiImageCache::kMaxSvgFileBytes : HmiImageCache::kMaxFileBytes);
    switch (file.status) {
    case RegularFileStatus::kRead: return std::move(file.bytes);
    case RegularFileStatus::kAbsent: throw PictureFileRefusal("图片不存在或无法访问", true);
    // Reads the same to the user as an absent file, but is not marked absent, so it is logged even
    // when files are optional.
    case RegularFileStatus::kUnusable: throw PictureFileRefusal("图片不存在或无法访问", false);
    case RegularFileStatus::kTooLarge: throw PictureFileRefusal(TooLargeMessage(file.size), false);
    case RegularFileStatus::kNotRead: break;
    }
    throw PictureFileRefusal(svg ? "SVG读取失败或读取期间文件已改变" : "无法解码图片", false);
}

// Decodes a picture file within the decodes' memory. The decode reserves what its file is, then
// what its header says it holds at most; when that does not fit now it gives everything back and
// waits for room holding nothing, then reads the file again, so decodes never wait on each other in
// a circle. The pixels keep their part until the cache takes them.
PictureWorkQueue::Made DecodeWithin(DecodeMemory& memory, const std::filesystem::path& file, std::uint64_t max_bytes,
                                    const std::optional<std::filesystem::path>& project_file) {
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(file, unknown);
    // When the size cannot be had, file_size returns the largest value of its type, which must not
    // be reserved; zero lets the loop go on to the read, which reports the real reason. The cap
    // avoids waiting for room for bytes the read would refuse anyway.
    std::uint64_t need = unknown ? 0 : std::min<std::uintmax_t>(size, HmiImageCache::kMaxFileBytes);
    for (;;) {
        // Declared inside the loop so that a pass without an image gives its whole reservation
        // back before the next one asks. A 2 MB file whose decode needs 30 MB first holds 2; if it
        // cannot grow to 30, it drops the 2 and then asks for 30 at once.
        DecodeMemory::Hold held = memory.Reserve(need);
        std::optional<hmi_svg::RgbaImage> image;
        {
            // The inner scope frees the file's bytes and the decoder before the hold is shrunk, so
            // memory is not reported as free while they still occupy it.
            const std::string bytes = ReadPictureFile(file, false, project_file);
            RasterDecode decode(bytes, max_bytes);
            need = decode.MemoryBytes();
            if (held.TryGrowTo(need)) image = decode.Decode();
        }
        if (image) {
            held.ShrinkTo(RgbaBytes(image->width, image->height));
            return PictureWorkQueue::Made(std::move(*image), std::move(held));
        }
    }
}

// Rows of a band of about `bytes` of a picture of this width, at least one row.
std::uint64_t BandRows(int width, std::uint64_t bytes) {
    // The row size is the divisor, so the width must be above zero. At 4 bytes a pixel a width of
    // 1000 gives rows of 4000 bytes, so 1,000,000 bytes make 250 rows; a row larger than `bytes`
    // still gives 1.
    return std::max<std::uint64_t>(1, bytes / RgbaBytes(width, 1));
}

}  // namespace

// Members are initialised in their declaration order, so svg_rendering_ must be declared ahead of
// svg_renders_, which takes `cancel` from the member because the parameter has been moved from.
// The decode memory is kept by pointer and must outlive the cache.
HmiImageCache::HmiImageCache(hmi::platform::TextureFactory& textures, hmi_svg::SvgRendering svg_rendering,
                             bool optional_files, Clock clock, DecodeMemory& decode_memory)
    : textures_(textures),
      optional_files_(optional_files),
      clock_(std::move(clock)),
      decode_memory_(&decode_memory),
      svg_rendering_(std::move(svg_rendering)),
      svg_renders_(svg_rendering_.cancel) {}

HmiImageCache::~HmiImageCache() { Clear(); }

std::chrono::nanoseconds HmiImageCache::SteadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

// Gives different spellings of one path a single entry: where the separator is a slash,
// `pics\a\..\b.png` becomes `pics/b.png`. The work is purely on the text, so links are not
// followed and a relative path stays relative.
std::string HmiImageCache::CacheKey(const std::filesystem::path& path) {
    std::string text = path.string();
    if (IsLexicallyNormal(text)) return text;
    std::replace(text.begin(), text.end(), '\\', '/');
    return std::filesystem::path(text).lexically_normal().string();
}

HmiImage HmiImageCache::Load(const std::filesystem::path& path) { return LoadWith(path, std::nullopt); }

HmiImage HmiImageCache::LoadProjectPicture(const std::filesystem::path& project_file,
                                           const std::filesystem::path& path) {
    return LoadWith(path, project_file);
}

HmiImage HmiImageCache::LoadWith(const std::filesystem::path& path,
                                 const std::optional<std::filesystem::path>& project_file) {
    if (path.empty()) return HmiImage{nullptr, 0, 0, "未选择图片"};
    // Done before the lookup so that a failure finished since the last call is returned by this
    // one, and so that the budget left, computed below, counts the pictures just collected.
    if (!pending_.empty()) CollectFinished();
    const std::string key = CacheKey(path);
    const auto found = entries_.find(key);
    // Failures are kept as well: a path that failed gives the same error, without another read,
    // until Clear.
    if (found != entries_.end()) return found->second;
    // Loading and failed entries count too. The refusal itself is not stored, so the path can be
    // asked for again after Clear.
    if (entries_.size() >= kMaxEntries) return HmiImage{nullptr, 0, 0, "图片缓存条目已满，请刷新图片"};
    HmiImage& entry = entries_[key];
    entry.error = kLoadingMessage;
    const std::filesystem::path file(key);
    const std::string extension = LowerExtension(file);
    // Only the room left at this moment. Loads under way have reserved nothing yet, so several may
    // be given the same room; Store checks again when the real size is known.
    const std::uint64_t max_bytes = kMaxTextureBytes - texture_bytes_ - reserved_bytes_;
    if (extension == ".svg") {
        // The work runs later on another thread, so the lambda captures its path, limit and render
        // function by value instead of referring to this call's locals.
        Submit(svg_renders_, key, Pending{0, "SVG纹理创建失败"},
               [render = svg_rendering_.render, file, max_bytes, project_file] {
                   return render(ReadPictureFile(file, true, project_file), max_bytes);
               });
    } else if (extension == ".png" || extension == ".jpg" || extension == ".jpeg" || extension == ".bmp") {
        Submit(raster_decodes_, key, Pending{0, "图片纹理创建失败"},
               [memory = decode_memory_, file, max_bytes, project_file] {
                   return DecodeWithin(*memory, file, max_bytes, project_file);
               });
    } else {
        entry.error = "仅支持 PNG/JPG/BMP/SVG 图片";
        // Nothing was queued, so the entry is final at once; passing false has it logged even when
        // files are optional.
        Settle(key, entry, false);
    }
    return entry;
}

// Collecting comes first so that pixels finished since the last call can go to the device in this
// one. The answer covers every stage, from queued work to a texture not yet made.
bool HmiImageCache::LoadsRunning() {
    if (!pending_.empty()) {
        CollectFinished();
        if (hmi::platform::TextureMaker* maker = textures_.maker(); maker != nullptr)
            TakeMade(*maker);
        else
            SendToDevice();
    }
    return !pending_.empty();
}

// Uploads and textures being made need further calls to advance, so they keep frames coming.
// Queued work does so only while younger than kSlowWork; a read that hangs then no longer keeps
// the display redrawing, though LoadsRunning still answers true.
bool HmiImageCache::LoadsWantFrames() {
    if (!LoadsRunning()) return false;
    if (!uploads_.empty() || !making_.empty()) return true;
    const std::chrono::nanoseconds now = clock_();
    return std::any_of(pending_.begin(), pending_.end(), [now](const auto& pending) {
        return now - pending.second.submitted < PictureWorkQueue::kSlowWork;
    });
}

void HmiImageCache::TakeMade(hmi::platform::TextureMaker& maker) {
    if (making_.empty()) return;
    for (hmi::platform::TextureMaker::Made& made : maker.TakeMade(maker_owner_)) {
        const auto making = making_.find(made.ticket);
        const auto pending = making == making_.end() ? pending_.end() : pending_.find(making->second);
        // Erased only after its key has served for the lookup in pending_.
        if (making != making_.end()) making_.erase(making);
        if (pending == pending_.end()) {
            // No entry is waiting for this texture, for instance after a Clear, so nothing else
            // would release it.
            textures_.ReleaseTexture(made.result.texture);
            continue;
        }
        if (made.result.texture == nullptr)
            Finish(pending, HmiImage{nullptr, 0, 0, pending->second.texture_refusal});
        else
            Finish(pending, HmiImage{made.result.texture, made.width, made.height, ""});
    }
}

void HmiImageCache::Settle(const std::string& key, const HmiImage& entry, bool absent) {
    if (entry.texture != nullptr) {
        // Width and height are those of the whole picture, so a banded one is counted in full
        // here, not band by band.
        texture_bytes_ += RgbaBytes(entry.width, entry.height);
        return;
    }
    if (entry.error != kLoadingMessage && !(optional_files_ && absent))
        HmiLogger::Instance().Write(HmiLogLevel::Warn, "HmiImage", key + ": " + entry.error);
}

void HmiImageCache::CollectFinished() {
    for (PictureWorkQueue* queue : {&raster_decodes_, &svg_renders_}) {
        for (PictureWorkQueue::Finished& done : queue->TakeFinished()) {
            Store(done, *queue);
            // Store moves the pixels out when it accepts a picture; what is left belongs to a
            // refused or forgotten one and goes back to its queue together with its part of the
            // decode memory.
            if (!done.image.pixels.empty()) queue->Discard(std::move(done.image.pixels), std::move(done.held));
        }
    }
}

void HmiImageCache::Store(PictureWorkQueue::Finished& done, PictureWorkQueue& queue) {
    const auto pending = pending_.find(done.key);
    if (pending == pending_.end()) return;
    std::optional<HmiImage> failed;
    bool absent = false;
    try {
        // Rethrowing here turns the failure caught on the worker into its own type again.
        // PictureFileRefusal must be caught ahead of std::exception, its base, or `absent` would
        // be lost.
        if (done.failure) std::rethrow_exception(done.failure);
    } catch (const hmi_svg::SvgOverBudget&) {
        failed = HmiImage{nullptr, 0, 0, kBudgetMessage};
    } catch (const RasterOverBudget&) {
        failed = HmiImage{nullptr, 0, 0, kBudgetMessage};
    } catch (const PictureFileRefusal& refusal) {
        failed = HmiImage{nullptr, 0, 0, refusal.what()};
        absent = refusal.absent;
    } catch (const std::exception& error) {
        failed = HmiImage{nullptr, 0, 0, error.what()};
    } catch (...) {
        failed = HmiImage{nullptr, 0, 0, kLoadingMessage};
    }
    // A picture's size is known only now: its budget is held from here until its texture is made.
    const std::uint64_t bytes = RgbaBytes(done.image.width, done.image.height);
    // With 24 MB free, two pictures of 20 MB may both be decoded; the first collected reserves its
    // 20 and the second is refused here.
    if (!failed && !WithinBudget(bytes)) failed = HmiImage{nullptr, 0, 0, kBudgetMessage};
    if (failed) {
        Finish(pending, *failed, absent);
        return;
    }
    // Kept with the pending load so that Finish gives back exactly what was reserved.
    pending->second.reserved_bytes = bytes;
    reserved_bytes_ += bytes;
    if (hmi::platform::TextureMaker* maker = textures_.maker(); maker != nullptr) {
        // A ticket, unlike the key, is not reused after Clear, so a late texture of an earlier
        // load cannot be taken for that of a new load of the same path.
        making_[++next_ticket_] = done.key;
        maker->Make(maker_owner_, next_ticket_, std::move(done.image.pixels), done.image.width, done.image.height);
        return;
    }
    uploads_.push_back(Upload{done.key, std::move(done.image), pending->second.texture_refusal, &queue, {}, 0});
}

void HmiImageCache::SendToDevice() {
    const std::chrono::nanoseconds start = clock_();
    bool first = true;
    while (!uploads_.empty()) {
        const std::chrono::nanoseconds spent = clock_() - start;
        // The first step is exempt, so each call with uploads waiting makes some progress whatever
        // the clock says.
        if (!first && spent >= kUploadTimePerFrame) break;
        first = false;
        Upload& upload = uploads_.front();
        std::optional<HmiImage> result;
        // The time spent is capped at the limit, so the time left never turns negative.
        if (!SendStep(upload, kUploadTimePerFrame - std::min(spent, kUploadTimePerFrame))) {
            // One failed band fails the picture; the bands already made are in no entry yet and
            // would otherwise stay allocated.
            ReleaseBands(upload.bands);
            result = HmiImage{nullptr, 0, 0, upload.refusal};
        } else if (upload.next_row == upload.image.height) {
            result = HmiImage{upload.bands.front().texture, upload.image.width, upload.image.height, ""};
            if (upload.bands.size() > 1) result->bands = std::move(upload.bands);
        }
        // Rows remain: the same upload stays in front and gets its next band if time allows.
        if (!result) continue;
        upload.queue->Discard(std::move(upload.image.pixels));
        const auto pending = pending_.find(upload.key);
        // `upload` refers to the front element, so its pixels and key have to be used before this
        // destroys it.
        uploads_.pop_front();
        if (pending != pending_.end()) Finish(pending, *result);
    }
}

// Runs `send` and updates the cost per byte from which SendStep sizes the next band. Uploads under
// 16 KB are not measured, as the fixed cost of a call would weigh too much in them.
template <typename Send>
auto HmiImageCache::Timed(std::uint64_t bytes, Send send) {
    const std::chrono::nanoseconds start = clock_();
    auto sent = send();
    const double cost = static_cast<double>((clock_() - start).count());
    // A slower upload is believed at once, a faster one by half: a driver under load is not
    // given a whole frame again on the strength of one quick band.
    if (bytes >= (16u << 10)) {
        const double measured = cost / static_cast<double>(bytes);
        // From an estimate of 2 ns, a measured 4 gives 4 at once, while a measured 1 gives 1.5.
        nanoseconds_per_byte_ = measured > nanoseconds_per_byte_ ? measured : (nanoseconds_per_byte_ + measured) / 2.0;
    }
    return sent;
}

// Makes one texture from the next rows. On false the upload is unchanged, and the caller releases
// the bands made before.
bool HmiImageCache::SendStep(Upload& upload, std::chrono::nanoseconds remaining) {
    // Making a texture costs by its size, its memory more than its pixels (a software driver
    // clears and maps every page of it): the next band is as large as the time left affords, within
    // a smallest band, that keeps a picture in few enough textures to draw, and a largest.
    const int width = upload.image.width;
    const std::uint64_t row_bytes = RgbaBytes(width, 1);
    // With 2 ms left, 1 ns per byte and rows of 4000 bytes, 500 rows are affordable.
    const auto affordable = static_cast<std::uint64_t>(static_cast<double>(remaining.count()) /
                                                       (nanoseconds_per_byte_ * static_cast<double>(row_bytes)));
    // The rows left are applied after the clamp, so the last band may be smaller than the
    // smallest: 500 affordable rows, clamped to a largest band of 300, become 120 when only 120
    // remain.
    const int rows = static_cast<int>(std::min<std::uint64_t>(
        std::clamp<std::uint64_t>(affordable, BandRows(width, kSmallestBandBytes), BandRows(width, kBandBytes)),
        static_cast<std::uint64_t>(upload.image.height - upload.next_row)));
    // Rows lie packed without padding, so the bytes of the rows already sent are the offset of the
    // next one.
    const std::uint8_t* pixels = upload.image.pixels.data() + RgbaBytes(width, upload.next_row);
    const hmi::platform::TextureResult made =
        Timed(RgbaBytes(width, rows), [&] { return textures_.CreateTexture(pixels, width, rows); });
    if (made.texture == nullptr) return false;
    upload.bands.push_back(HmiImageBand{made.texture, rows});
    upload.next_row += rows;
    return true;
}

void HmiImageCache::ReleaseBands(const std::vector<HmiImageBand>& bands) {
    for (const HmiImageBand& band : bands) textures_.ReleaseTexture(static_cast<ImTextureID>(band.texture));
}

void HmiImageCache::Finish(std::unordered_map<std::string, Pending>::iterator pending, const HmiImage& image,
                           bool absent) {
    // A copy, because erasing the pending load destroys the string the iterator points to.
    const std::string key = pending->first;
    // The reservation ends before Settle adds the finished texture, so the picture is not counted
    // twice. A load that failed before reserving gives back zero.
    reserved_bytes_ -= pending->second.reserved_bytes;
    pending_.erase(pending);
    HmiImage& entry = entries_[key];
    entry = image;
    Settle(key, entry, absent);
}

void HmiImageCache::Clear() {
    for (auto& [key, image] : entries_) {
        // In a banded picture `texture` is the top band's, so releasing both would release that
        // one twice.
        if (!image.bands.empty())
            ReleaseBands(image.bands);
        else if (image.texture != nullptr)
            textures_.ReleaseTexture(static_cast<ImTextureID>(image.texture));
    }
    entries_.clear();
    texture_bytes_ = 0;
    for (Upload& upload : uploads_) {
        // Bands of an unfinished upload are in no entry, so the loop above has not reached them.
        ReleaseBands(upload.bands);
        upload.queue->Discard(std::move(upload.image.pixels));
    }
    uploads_.clear();
    if (hmi::platform::TextureMaker* maker = textures_.maker(); maker != nullptr) maker->Forget(maker_owner_);
    making_.clear();
    raster_decodes_.Forget();
    svg_renders_.Forget();
    pending_.clear();
    // The forgotten loads never pass through Finish, which would have given their reservations
    // back one by one.
    reserved_bytes_ = 0;
}

void HmiImageCache::Submit(PictureWorkQueue& queue, const std::string& key, Pending pending,
                           PictureWorkQueue::Work work) {
    // The start from which LoadsWantFrames measures a load's age; time spent waiting in the queue
    // counts too.
    pending.submitted = clock_();
    pending_[key] = pending;
    // The pictures of one folder are read one after another: beside a file on a hung share the
    // others would hang too, each holding a thread.
    queue.Submit(key, std::filesystem::path(key).parent_path().string(), std::move(work));
}
