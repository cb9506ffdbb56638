#include "plant_link/plant_link_status_text.h"

#include <ctime>

namespace hmi::plant_link {

namespace {

std::string NextTry(std::chrono::system_clock::time_point next, std::chrono::system_clock::time_point now) {
    const std::time_t at = std::chrono::system_clock::to_time_t(next);
    std::tm local{};
    localtime_r(&at, &local);
    char clock[16];
    std::strftime(clock, sizeof clock, "%H:%M:%S", &local);
    const auto left = std::chrono::ceil<std::chrono::seconds>(next - now).count();
    return std::string("下次尝试 ") + clock + "（" + std::to_string(left > 0 ? left : 0) + " 秒后）";
}

}  // namespace

StatusText DescribeStatus(const PlantLinkStatus& status, std::chrono::system_clock::time_point now) {
    StatusText text;
    switch (status.state) {
    case LinkState::kConnecting: text = {"厂级 连接中", "正在连接代理服务器", StatusTone::kWarn}; break;
    case LinkState::kConnected: text = {"厂级 已连接", "已连接", StatusTone::kGood}; break;
    case LinkState::kWaiting:
        text = {"厂级 重连中", "未连接：" + status.reason + " · " + NextTry(status.next_try, now), StatusTone::kWarn};
        break;
    case LinkState::kRefused:
        text = {"厂级 被拒绝", "被拒绝：" + status.reason + " · " + NextTry(status.next_try, now), StatusTone::kFault};
        break;
    }
    text.board += " · 待发送 " + std::to_string(status.waiting) + " 条（本地缓存上限 " +
                  std::to_string(status.capacity) + " 条）";
    if (status.dropped > 0) {
        text.board += " · 缓存已满丢弃最早的 " + std::to_string(status.dropped) + " 条";
        text.tone = StatusTone::kFault;
    }
    if (!status.store_problem.empty()) {
        text.board += " · 本地缓存不可用：" + status.store_problem;
        text.tone = StatusTone::kFault;
    }
    if (status.commands_refused > 0) {
        text.board += " · 已拒绝代理服务器下发的命令 " + std::to_string(status.commands_refused) + " 条";
    }
    return text;
}

}  // namespace hmi::plant_link
