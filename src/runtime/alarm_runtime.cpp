/*
 * Numbers each alarm event, keeps the newest 2000 and hands every one to the callback if there is
 * one; clearing drops live states and events together and restarts the numbering.
 */
#include "runtime/alarm_runtime.h"

#include <utility>

HmiAlarmRuntime::HmiAlarmRuntime(std::function<void(const hmi::AlarmEvent&)> event_callback)
    : callback(std::move(event_callback)) {}

void HmiAlarmRuntime::PushEvent(int rule, int kind, std::string address, std::string content, std::string time) {
    hmi::AlarmEvent event;
    event.seq = ++next_seq;
    event.rule = rule;
    event.kind = kind;
    event.time = std::move(time);
    event.address = std::move(address);
    event.content = std::move(content);
    events.push_back(event);
    while (events.size() > kMaxEvents) events.pop_front();
    if (callback) callback(event);
}

void HmiAlarmRuntime::ClearLive() {
    states.clear();
    evaluated.clear();
    snapshots.clear();
    events.clear();
    next_seq = 0;
    // The links hold pointers into the maps just emptied, so they must go too.
    links.Forget();
}
