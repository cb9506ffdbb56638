#include "comm/io_engine.h"

#include <map>
#include <utility>
#include <vector>

namespace hmi {
namespace {

// A lane is the worker of one physical connection; lane threads come with the lane worker.
struct Lane {};

}  // namespace

struct IoEngine::State {
    DeviceSessionFactory factory;
    WriteCompletionCallback on_write_completion;
    std::map<std::string, std::unique_ptr<Lane>> lanes;
    std::vector<std::unique_ptr<Lane>> retired;
    std::uint64_t next_command_id = 1;
};

IoEngine::IoEngine(DeviceSessionFactory factory, WriteCompletionCallback on_write_completion)
    : state_(std::make_unique<State>()) {
    state_->factory = std::move(factory);
    state_->on_write_completion = std::move(on_write_completion);
}

IoEngine::~IoEngine() { Stop(); }

void IoEngine::Stop() {
    state_->lanes.clear();
    state_->retired.clear();
}

std::size_t IoEngine::LaneCount() const { return state_->lanes.size(); }

}  // namespace hmi
