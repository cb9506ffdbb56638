/*
 * Declares the adapter through which runtime functions reach the engine, the history stores, the
 * vision link, the file choosers and the held buttons. It holds one reference and no state of its
 * own, so building one for each call costs next to nothing.
 */
#pragma once

#include "app/runtime_hmi.h"
#include "runtime/runtime_host.h"

// The runtime's view of the rest of the program, over the application object.
class AppRuntimeHost final : public hmi::RuntimeHost {
public:
    // Takes a non-const object, which is why const members of RuntimeHmi cannot build this host.
    explicit AppRuntimeHost(RuntimeHmi& hmi) : hmi_(hmi) {}

    hmi::IoEngine* Engine() override;
    // A reference to the owning pointer lets the runtime create, replace or drop the store, while
    // ownership stays with the application object.
    std::unique_ptr<hmi::AlarmHistoryStore>& AlarmHistory() override;
    std::unique_ptr<hmi::ActionHistoryStore>& ActionHistory() override;
    std::unique_ptr<hmi::TrendStore>& TrendHistory() override;
    std::unique_ptr<hmi::plant_link::PlantLink>& PlantLink() override;
    ReadTest PlcReadTest() override;
    void PollPlcReadTest() override;
    void FinishPlcReadTest(bool success, std::string text) override;
    hmi::VisionTagSources VisionSources() override;
    bool VisionReceiving() override;
    VisionWrite WriteVisionParameter(const std::string& address, double value) override;
    bool VisionTextParameterReady(const std::string& address) override;
    bool WriteVisionText(const std::string& address, const std::string& text) override;
    void OpenCommDiagnostics() override;
    std::filesystem::path ChooseReportFile(const std::string& type_label, const std::string& proposed_name) override;
    std::filesystem::path ChooseTrendCsv() override;
    std::filesystem::path ChooseRecipeFile(bool save) override;
    void SyncDirectAddressTags() override;
    void ReleaseHeldButtons(const char* reason, std::vector<hmi::WriteCompletion>* lane_releases) override;
    RecipeVision RecipeVisionLink() override;

private:
    // Not owned: the application object must outlive the host.
    RuntimeHmi& hmi_;
};
