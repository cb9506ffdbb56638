/*
 * Binds the project model and the runtime state to one sampling check. Both bundles hold
 * references, not copies, so a cycle that runs moves the due time, segment and live buffer of the
 * runtime state itself.
 */
#include "runtime/trend_sampling_tick.h"

#include "comm/steady_time.h"
#include "runtime/runtime_host.h"
#include "runtime/runtime_state.h"
#include "runtime/trend_sampling.h"
#include "runtime/trend_time.h"

namespace hmi {

void SampleTrends(const HmiProjectModel& model, RuntimeState& state, RuntimeHost& host) {
    if (state.offline_preview || !state.communication_on) return;
    const HmiTrendSources sources{model.trend, model.tags, model.devices, model.bound_vision_project,
                                  state.tag_sample_times};
    const HmiTrendSampling sampling{state.trend_next_due, state.trend_segment, state.trend_live};
    SampleTrendCycle(sources, SteadyNowNs(), NowUtcMs(), sampling, host.TrendHistory().get());
}

}  // namespace hmi
