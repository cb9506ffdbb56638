/*
 * Judges the plant link settings in two stages. CheckPlantLink works on the project model: value
 * ranges, published tags and their metric names are judged even for a disabled link, while the
 * host, identifiers, TLS choices and login follow once the link is enabled. CheckPlantLinkFiles
 * goes to the disk and tries to open the TLS files of an enabled link. Both only append findings
 * of severity 0 under one scope text, and neither stops at the first problem.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "checks/checker_sections.h"
#include "comm/field_write_approval.h"
#include "plant_link/sparkplug_topic.h"

namespace {

constexpr const char* kScope = "厂级发布";
// The metrics the node publishes of its own.
const std::string kNodeMetrics[] = {"bdSeq", "Node Control/Rebirth", "Alarm Events", "Audit Records"};

}  // namespace

void CheckPlantLink(const HmiCheckContext& context, std::vector<HmiCheckIssue>& issues) {
    const HmiPlantLinkConfig& link = context.model.plant_link;
    if (!link.IsValid()) AddCheckIssue(issues, 0, kScope, "端口、发布间隔、死区、文本长度或变量编号无效", 0);
    for (const int id : link.tags) {
        if (context.FindTag(id) == nullptr)
            AddCheckIssue(issues, 0, kScope, "发布的变量不存在：#" + std::to_string(id), 0);
    }
    // A host tells metrics apart by name alone: two tags under one name, or a tag under a name the
    // node itself publishes, would reach it as one metric.
    std::map<std::string, int> named;
    std::set<int> seen;
    for (const int id : link.tags) {
        const HmiTag* tag = context.FindTag(id);
        // A missing tag was reported by the loop above. An id listed twice is skipped the second
        // time, so a tag is not reported as clashing with its own name.
        if (tag == nullptr || !seen.insert(id).second) continue;
        const HmiDevice* device = tag->device_id > 0 ? context.FindDeviceById(tag->device_id) : nullptr;
        // Tag "Speed" of device "PLC1" is named "PLC1/Speed"; without a device, or with one that
        // cannot be found, the bare tag name stands. A tag without a device that is itself called
        // "PLC1/Speed" therefore clashes with the first.
        const std::string name = device != nullptr ? device->name + "/" + tag->name : tag->name;
        if (std::find(std::begin(kNodeMetrics), std::end(kNodeMetrics), name) != std::end(kNodeMetrics)) {
            AddCheckIssue(issues, 0, kScope, "发布变量的指标名与站点自有指标相同：" + name, 0);
        } else if (const auto [first, added] = named.emplace(name, id); !added) {
            AddCheckIssue(issues, 0, kScope,
                          "发布变量的指标名相同：" + name + "（#" + std::to_string(first->second) + " 与 #" +
                              std::to_string(id) + "）",
                          0);
        }
    }
    if (!link.enabled) return;
    if (link.host.empty()) AddCheckIssue(issues, 0, kScope, "已启用，但未填写代理服务器地址", 0);
    if (const auto problem = hmi::plant_link::SparkplugIdProblem(link.group_id))
        AddCheckIssue(issues, 0, kScope, "组编号" + *problem, 0);
    if (const auto problem = hmi::plant_link::SparkplugIdProblem(link.edge_node_id))
        AddCheckIssue(issues, 0, kScope, "站点编号" + *problem, 0);
    if (link.tls && link.ca_file.empty()) AddCheckIssue(issues, 0, kScope, "已启用TLS，但未选择CA证书", 0);
    // True when exactly one of the two is chosen; both together or neither passes.
    if (link.tls && link.certificate_file.empty() != link.key_file.empty())
        AddCheckIssue(issues, 0, kScope, "客户端证书和私钥须同时选择", 0);
    if (!link.password_protected.empty() && link.user.empty())
        AddCheckIssue(issues, 0, kScope, "已保存密码，但未填写用户名", 0);
    std::string password;
    // Decrypted only to learn whether it can be done under this system user; the plain text is not
    // used further.
    if (!link.password_protected.empty() && !hmi::UnprotectForUser(link.password_protected, password))
        AddCheckIssue(issues, 0, kScope, "密码不能在当前系统用户下解密，请重新输入", 0);
}

void CheckPlantLinkFiles(const HmiProjectModel& project, std::vector<HmiPrecheckIssue>& issues) {
    const HmiPlantLinkConfig& link = project.plant_link;
    if (!link.enabled || !link.tls) return;
    for (const auto& [file, what] :
         {std::pair{&link.ca_file, "CA证书"}, std::pair{&link.certificate_file, "客户端证书"},
          std::pair{&link.key_file, "客户端私钥"}}) {
        if (file->empty()) continue;
        // Opening proves read permission as well as existence. O_NONBLOCK keeps a path that names
        // a FIFO from hanging the check until a writer appears.
        const int opened = ::open(file->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (opened < 0) {
            AddPrecheckIssue(issues, 0, 0, kScope, std::string(what) + "无法读取：" + *file);
            continue;
        }
        ::close(opened);
    }
}
