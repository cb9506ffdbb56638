/*
 * Runs the checker with its output sent to an unnamed temporary file, then turns the way the run
 * ended into a PrecheckOutcome. Only a non-zero exit reads the file back into `detail`; the other
 * endings leave it empty. With a file instead of a pipe, nobody has to drain the output while the
 * checker runs.
 */
#include "launcher/offline_precheck.h"

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "platform/held_folder.h"
#include "platform/timed_program_run.h"
#include "shell/entry/exit_codes.h"

namespace {

// What the checker wrote, at most this much: enough for the first findings of a long list.
constexpr std::size_t kDetailBytes = 2048;

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

std::string ReadDetail(std::FILE* output) {
    std::string text(kDetailBytes, '\0');
    // The checker's writes move the file position, so reading must go back to the start first.
    std::rewind(output);
    // The buffer shrinks to what was read, and a completely full one is taken as cut short: of
    // 3000 bytes, 2048 are read, and a last newline at 2000 leaves 2000. A first line that fills
    // the buffer leaves nothing.
    text.resize(std::fread(text.data(), 1, text.size(), output));
    // A text cut short ends at its last whole line, never inside a character.
    if (text.size() == kDetailBytes) text.resize(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n'));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

PrecheckOutcome RunOfflinePrecheck(const std::filesystem::path& program, const std::filesystem::path& project,
                                   std::string& detail, std::chrono::milliseconds limit) {
    using Outcome = hmi::platform::TimedRunResult::Outcome;
    detail.clear();
    // This file and the folder below must stay open until the run returns, since the options carry
    // only their descriptors.
    const File output(std::tmpfile(), &std::fclose);
    const hmi::platform::HeldFolder folder = hmi::platform::HeldFolder::Open(program.parent_path());
    if (!output || !folder.IsOpen()) return PrecheckOutcome::kNotStarted;
    hmi::platform::FileRunOptions options;
    options.working_folder = folder.descriptor();
    options.output = ::fileno(output.get());
    const auto result = hmi::platform::RunProgramIntoFile(
        program, {"--validate-project", "--project", project.string()}, limit, options);
    switch (result.outcome) {
    case Outcome::kExited:
        if (result.exit_code == 0) return PrecheckOutcome::kPassed;
        detail = ReadDetail(output.get());
        return result.exit_code == kExitProjectCannotOpen ? PrecheckOutcome::kCannotOpen : PrecheckOutcome::kFailed;
    case Outcome::kTimedOut: return PrecheckOutcome::kTimedOut;
    case Outcome::kNotStarted: return PrecheckOutcome::kNotStarted;
    case Outcome::kWaitFailed:
    case Outcome::kStopped: return PrecheckOutcome::kFailed;
    }
    return PrecheckOutcome::kFailed;
}
