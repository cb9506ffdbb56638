#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/records/all_records.h"
#include "runtime/tag_updates.h"

namespace hmi {

class IoEngine;
class AlarmHistoryStore;
class ActionHistoryStore;
class TrendStore;
namespace plant_link {
class PlantLink;
}
struct WriteCompletion;

// What the runtime needs from the rest of the program: field communication's engine, the
// history stores, the diagnostics window's PLC read test, the vision link and the host's
// dialogs.
class RuntimeHost {
public:
    virtual ~RuntimeHost() = default;

    // Field communication's engine; null when the program has none.
    virtual IoEngine* Engine() = 0;
    // The history stores, made by the runtime on first use.
    virtual std::unique_ptr<AlarmHistoryStore>& AlarmHistory() = 0;
    virtual std::unique_ptr<ActionHistoryStore>& ActionHistory() = 0;
    virtual std::unique_ptr<TrendStore>& TrendHistory() = 0;
    // The link to the plant's broker, made and ended by the runtime to follow the project.
    virtual std::unique_ptr<plant_link::PlantLink>& PlantLink() = 0;

    // The PLC read test as far as the running lanes serve it: a test that is not standalone
    // waits for the lanes' next reading of its tag.
    struct ReadTest {
        bool active = false;
        bool standalone = false;
        int device_id = 0;
        int tag_id = 0;
        std::int64_t started_ns = 0;
    };
    virtual ReadTest PlcReadTest() = 0;
    virtual void PollPlcReadTest() = 0;
    virtual void FinishPlcReadTest(bool success, std::string text) = 0;

    // The vision link: where vision tags take their values, whether anything was received, and
    // an operator's parameter write handed to it.
    virtual VisionTagSources VisionSources() = 0;
    virtual bool VisionReceiving() = 0;
    enum class VisionWrite { Stored, NotConnected, Sent, NotSent };
    virtual VisionWrite WriteVisionParameter(const std::string& address, double value) = 0;
    // False when the text parameter is not connected or not a text: nothing was sent then.
    virtual bool VisionTextParameterReady(const std::string& address) = 0;
    virtual bool WriteVisionText(const std::string& address, const std::string& text) = 0;
    // The vision link as a recipe download writes through it: the tracked parameter write (empty
    // without a link) and the parameters' last values.
    struct RecipeVision {
        const std::function<std::uint64_t(const std::string& key, double value)>& write_tracked;
        const std::map<std::string, double>& parameters;
    };
    virtual RecipeVision RecipeVisionLink() = 0;

    // The communication diagnostics window brought up.
    virtual void OpenCommDiagnostics() = 0;
    // The host's file dialogs, each empty when cancelled or when the program has none: a new
    // report given its file type's label and proposed name, a new trend CSV file, and a recipe
    // exchange file to write (save) or read.
    virtual std::filesystem::path ChooseReportFile(const std::string& type_label, const std::string& proposed_name) = 0;
    virtual std::filesystem::path ChooseTrendCsv() = 0;
    virtual std::filesystem::path ChooseRecipeFile(bool save) = 0;

    // The editor's hidden direct-address tags brought in line with their widgets.
    virtual void SyncDirectAddressTags() = 0;
    // The held momentary widgets' owed releases, written at once; after the lanes stopped, the
    // releases they wrote on their own, each held widget taking (and telling) its tag's.
    virtual void ReleaseHeldButtons(const char* reason, std::vector<WriteCompletion>* lane_releases) = 0;
};

}  // namespace hmi
