// The port calls take a range that lies wholly in the page of their own frame record as usable
// without asking the system. Here that page and its neighbours are laid out by hand, of every kind
// a consumer's memory may be, and for every range the shortcut must answer as the system does.
#include "Tools/InnerTool.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
namespace own_frame_page {

const size_t kPage = static_cast<size_t>(sysconf(_SC_PAGESIZE));
const int kGuardInstall = 102;  // MADV_GUARD_INSTALL, newer than the system headers

// What a page of the layout is, and what the calling thread may do with it.
struct PageKind {
    const char* what;
    bool bWritable;
    bool bReadable;
};
enum KindIndex {
    kWritable,
    kReadOnly,
    kClosed,
    kUnmapped,
    kGuarded,
    kSharedFileReadOnly,
    kSharedFileWritable,
    kSecret
};
const PageKind kKinds[] = {
    {"writable", true, true},
    {"read-only", false, true},
    {"closed", false, false},
    {"unmapped", false, false},
    {"guard page", false, false},
    {"shared file opened read-only", false, true},
    {"shared file opened for writing", true, true},
    {"secret memory", true, true},
};

// A file of one page in the temporary folder, opened as asked; it is gone from the folder at once.
int PageFile(int nOpenFlags) {
    const char* pTemp = getenv("TMPDIR");
    std::string path = std::string(pTemp != nullptr && pTemp[0] == '/' ? pTemp : "/tmp") + "/frame_page_XXXXXX";
    const int nMade = mkstemp(path.data());
    if (nMade < 0) return -1;
    const int nFile = ftruncate(nMade, static_cast<off_t>(kPage)) == 0 ? open(path.c_str(), nOpenFlags) : -1;
    unlink(path.c_str());
    close(nMade);
    return nFile;
}

// Puts a page of the kind at `pAt`, in place of what was there; false when the system has no such kind.
bool Place(uint8_t* pAt, KindIndex kind) {
    auto anonymous = [&](int nProtection) {
        return mmap(pAt, kPage, nProtection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == pAt;
    };
    auto shared = [&](int nFile, int nProtection) {
        if (nFile < 0) return false;
        const bool bPlaced = mmap(pAt, kPage, nProtection, MAP_SHARED | MAP_FIXED, nFile, 0) == pAt;
        close(nFile);
        return bPlaced;
    };
    switch (kind) {
    case kWritable: return anonymous(PROT_READ | PROT_WRITE);
    case kReadOnly: return anonymous(PROT_READ | PROT_WRITE) && (pAt[0] = 1, mprotect(pAt, kPage, PROT_READ) == 0);
    case kClosed: return anonymous(PROT_NONE);
    case kUnmapped: return munmap(pAt, kPage) == 0;
    case kGuarded: return anonymous(PROT_READ | PROT_WRITE) && madvise(pAt, kPage, kGuardInstall) == 0;
    case kSharedFileReadOnly: {
        if (!shared(PageFile(O_RDONLY), PROT_READ)) return false;
        // Such a page never becomes writable, so no call's frame record can lie in it.
        return mprotect(pAt, kPage, PROT_READ | PROT_WRITE) != 0 && errno == EACCES;
    }
    case kSharedFileWritable: return shared(PageFile(O_RDWR), PROT_READ | PROT_WRITE);
    case kSecret:
#ifdef SYS_memfd_secret
    {
        const int nSecret = static_cast<int>(syscall(SYS_memfd_secret, 0));
        if (nSecret >= 0 && ftruncate(nSecret, static_cast<off_t>(kPage)) != 0) {
            close(nSecret);
            return false;
        }
        return shared(nSecret, PROT_READ | PROT_WRITE);
    }
#else
        return false;
#endif
    }
    return false;
}

// The page below the frame page, the frame page and the page above, in one reserved span.
class ThreePages {
public:
    ThreePages() {
        void* pSpan = mmap(nullptr, 3 * kPage, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_pSpan = pSpan == MAP_FAILED ? nullptr : static_cast<uint8_t*>(pSpan);
    }
    ~ThreePages() {
        if (m_pSpan != nullptr) munmap(m_pSpan, 3 * kPage);
    }
    ThreePages(const ThreePages&) = delete;
    ThreePages& operator=(const ThreePages&) = delete;

    bool Lay(KindIndex below, KindIndex frame, KindIndex above) {
        return m_pSpan != nullptr && Place(m_pSpan, below) && Place(Frame(), frame) && Place(Frame() + kPage, above);
    }
    uint8_t* Frame() const { return m_pSpan + kPage; }

private:
    uint8_t* m_pSpan = nullptr;
};

// The pages a range touches; none for one that is never usable.
enum Touches { kNone = 0, kBelow = 1, kFramePage = 2, kAbove = 4 };

struct Range {
    const char* what;
    // Where it starts: bytes from the frame page's start, or an address of its own.
    bool bAbsolute;
    intptr_t nAt;
    size_t nSize;
    int touches;
};

TEST(ProducerOwnFramePage, AnswersAsTheSystemForEveryRangeAndNeighbour) {
    const ptrdiff_t nPage = static_cast<ptrdiff_t>(kPage);
    const Range ranges[] = {
        {"the whole frame page", false, 0, kPage, kFramePage},
        {"its first byte", false, 0, 1, kFramePage},
        {"a size word ending at its last byte", false, nPage - 8, 8, kFramePage},
        {"its last byte", false, nPage - 1, 1, kFramePage},
        {"a size word one byte past its end", false, nPage - 7, 8, kFramePage | kAbove},
        {"its last bytes and one more", false, nPage - 8, 9, kFramePage | kAbove},
        {"a page's length from its second byte", false, 1, kPage, kFramePage | kAbove},
        {"the page above's first bytes", false, nPage, 8, kAbove},
        {"a size word straddling the page below", false, -4, 8, kBelow | kFramePage},
        {"from the page below to the frame page's end", false, -1, kPage + 1, kBelow | kFramePage},
        {"the page below's last bytes", false, -8, 8, kBelow},
        {"all three pages", false, -8, kPage + 16, kBelow | kFramePage | kAbove},
        {"size 0", false, 16, 0, kNone},
        {"size SIZE_MAX", false, 16, SIZE_MAX, kNone},
        // Its last byte, taken round the end of the address space, lies in the frame page.
        {"wrapping round to end in the frame page", false, 16, SIZE_MAX - 8, kNone},
        {"null", true, 0, 8, kNone},
        {"null, size 0", true, 0, 0, kNone},
        {"the address space's last bytes and past", true, static_cast<intptr_t>(UINTPTR_MAX - 7), 16, kNone},
    };
    struct Layout {
        KindIndex below, frame, above;
    };
    std::vector<Layout> layouts;
    // The frame page is one a call's entry wrote; its neighbours are of every kind.
    for (KindIndex frame : {kWritable, kSharedFileWritable, kSecret})
        for (int nBelow = kWritable; nBelow <= kSecret; ++nBelow)
            for (int nAbove = kWritable; nAbove <= kSecret; ++nAbove)
                layouts.push_back({static_cast<KindIndex>(nBelow), frame, static_cast<KindIndex>(nAbove)});
    for (const Layout& layout : layouts) {
        ThreePages pages;
        if (!pages.Lay(layout.below, layout.frame, layout.above)) {
            // Secret memory and guard pages need a recent system; the other kinds are always there.
            const auto recent = [](KindIndex kind) { return kind == kGuarded || kind == kSecret; };
            EXPECT_TRUE(recent(layout.below) || recent(layout.frame) || recent(layout.above));
            continue;
        }
        const PageKind kinds[] = {kKinds[layout.below], kKinds[layout.frame], kKinds[layout.above]};
        for (const size_t nRecordAt : {size_t{0}, kPage / 2, kPage - 16}) {
            uint8_t* pRecord = pages.Frame() + nRecordAt;
            pRecord[0] = 1;  // as the call's entry writes its frame record
            const OwnFramePage own(pRecord);
            for (const Range& range : ranges) {
                const void* pStart =
                    range.bAbsolute ? reinterpret_cast<const void*>(range.nAt) : pages.Frame() + range.nAt;
                bool bWritable = range.touches != kNone;
                bool bReadable = range.touches != kNone;
                for (int i = 0; i < 3; ++i) {
                    if ((range.touches & (1 << i)) == 0) continue;
                    bWritable = bWritable && kinds[i].bWritable;
                    bReadable = bReadable && kinds[i].bReadable;
                }
                const std::string what = std::string(range.what) + "; below " + kinds[0].what + ", frame page " +
                                         kinds[1].what + ", above " + kinds[2].what + "; record at " +
                                         std::to_string(nRecordAt);
                EXPECT_EQ(own.Holds(pStart, range.nSize), range.touches == kFramePage) << what;
                EXPECT_EQ(IsWritableRange(pStart, range.nSize), bWritable) << what;
                EXPECT_EQ(IsWritableRange(pStart, range.nSize, own), bWritable) << what;
                EXPECT_EQ(IsReadableRange(pStart, range.nSize), bReadable) << what;
                EXPECT_EQ(IsReadableRange(pStart, range.nSize, own), bReadable) << what;
            }
        }
    }
}

}  // namespace own_frame_page
}  // namespace
