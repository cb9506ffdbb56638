#include "model/project_io/reopen_check.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "model/project/project_model.h"
#include "model/project_file/project_document.h"
#include "model/project_file/reading_support.h"
#include "model/project_io/project_checks.h"
#include "model/project_io/project_document_writer.h"
#include "model/project_io/project_file_reader.h"
#include "model/project_io/unreadable_project.h"
#include "model/project_io/visual_master_validation.h"
#include "model/records/access_config.h"

namespace {

// Records read back at once: their tree is released before the next chunk is built.
constexpr std::size_t kChunkRecords = 256;

// The model a document is read back into; the master checks need no login here.
class ScratchModel : public HmiProjectModel {
public:
    bool HasEngineerRole() const override { return true; }
};

// A failure to produce the document (a value the file must not hold, text that is not UTF-8),
// which the save reports as before rather than as a refusal of the reader.
struct WriteFailure {
    std::exception_ptr cause;
};

template <typename Produce>
auto Writing(Produce produce) {
    try {
        return produce();
    } catch (...) {
        throw WriteFailure{std::current_exception()};
    }
}

// The document a save writes, read back from its text: the head whole, each record collection
// in chunks that are released as soon as they are read. The text follows the reads: the keys
// before a collection are written when the collection is read, its records as they are read.
// The reader reads the collections in file order; one read out of order, or not at all, is
// written from the records again where the file has it.
class WrittenDocument : public ProjectDocumentSource {
public:
    explicit WrittenDocument(const ProjectDocumentWriter& writer)
        : writer_(writer), head_(ParseProjectDocument(Writing([&] { return DumpProjectDocument(writer.head()); }))) {
        for (const auto& item : writer.head().items()) keys_.push_back(item.key());
    }

    FileNode Value(std::string_view key) const override { return FileNode(head_.root())[key]; }
    std::size_t Count(std::string_view key) const override { return writer_.Count(key); }
    bool ReadCollection(std::string_view key, const std::function<bool(const FileNode&)>& read) const override {
        const bool in_order = WriteTextUpTo(key);
        const std::size_t count = writer_.Count(key);
        if (count == 0) {
            if (in_order) WriteKey(next_key_++);
            return read(Value(key));
        }
        if (in_order) text_.BeginList(std::string(key));
        for (std::size_t start = 0; start < count; start += kChunkRecords) {
            // The chunk is the records' text as the file holds it, read back by parsing it: what is
            // checked is what is written.
            std::string chunk(1, '[');
            for (std::size_t i = start; i < std::min(count, start + kChunkRecords); ++i) {
                if (i > start) chunk += ',';
                const std::size_t begin = chunk.size();
                Writing([&] { writer_.AppendRecord(key, i, chunk); });
                if (in_order) text_.ListElementText(std::string_view(chunk).substr(begin));
            }
            chunk += ']';
            const ParsedProjectDocument parsed = ParseProjectDocument(std::move(chunk));
            try {
                if (!read(FileNode(parsed.root()))) return false;
            } catch (project_reading::RecordReadFailure& failure) {
                failure.index += start;
                throw;
            }
        }
        if (in_order) {
            text_.EndList();
            ++next_key_;
        }
        return true;
    }

    // The whole text, once the read is over.
    ProjectTextPieces FinishText() {
        while (next_key_ < keys_.size()) WriteKey(next_key_++);
        return text_.FinishPieces();
    }
    // What was written so far.
    ProjectTextPieces PartialText() { return text_.FinishPieces(); }

private:
    // Writes the keys before `key`; true when `key` is the next one to write.
    bool WriteTextUpTo(std::string_view key) const {
        const auto at = std::find(keys_.begin(), keys_.end(), key);
        const auto position = static_cast<std::size_t>(at - keys_.begin());
        if (at == keys_.end() || position < next_key_) return false;
        while (next_key_ < position) WriteKey(next_key_++);
        return true;
    }

    void WriteKey(std::size_t index) const {
        const std::string& key = keys_[index];
        Writing([&] {
            if (!ProjectDocumentWriter::IsRecordCollection(key)) {
                text_.Value(key, writer_.head()[key]);
                return;
            }
            text_.List(key, writer_.Count(key),
                       [&](std::size_t i, std::string& out) { writer_.AppendRecord(key, i, out); });
        });
    }

    const ProjectDocumentWriter& writer_;
    ParsedProjectDocument head_;
    std::vector<std::string> keys_;
    mutable ProjectTextWriter text_;
    mutable std::size_t next_key_ = 0;
};

std::string Described(const std::string& message, const std::string& record) {
    return record.empty() ? message : message + "（" + record + "）";
}

}  // namespace

bool DocumentReopens(const ProjectDocumentWriter& document, std::string& refusal, ProjectTextPieces& text) {
    std::optional<WrittenDocument> written;
    const auto refuse = [&](std::string reason) {
        refusal = std::move(reason);
        if (written) text = written->PartialText();
        return false;
    };
    try {
        ScratchModel scratch;
        HmiAccessConfig access;
        written.emplace(document);
        std::string error;
        std::string record;
        if (!ReadProjectDocument(scratch, access, *written, error) || !ValidateVisualMasters(scratch, error) ||
            !CheckProjectRecords(scratch, error, &record)) {
            return refuse(Described(error, record));
        }
        text = written->FinishText();
        return true;
    } catch (const WriteFailure& failure) {
        std::rethrow_exception(failure.cause);
    } catch (const project_reading::RecordReadFailure& failure) {
        return refuse(failure.collection.empty()
                          ? kUnreadableProject
                          : Described(kUnreadableProject, CollectionName(failure.collection) + " 第 " +
                                                              std::to_string(failure.index + 1) + " 条"));
    } catch (const std::exception&) {
        return refuse(kUnreadableProject);
    }
}
