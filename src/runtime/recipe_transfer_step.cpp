/*
 * Runs a recipe download against the live application. BeginRecipeTransfer loads the transfer with
 * the recipe and one row for each item; StepRecipeTransfer then checks role, deadline and binding
 * on each call and sends the current item when the transfer is ready. An internal tag is written,
 * acknowledged and read back at once, while device and vision writes leave the transfer waiting
 * under their command id for outside answers. A failed send ends the transfer. LogRecipeStep
 * reports the result and needs the state from before the step.
 */
#include "runtime/recipe_transfer_step.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "comm/io_engine.h"
#include "comm/steady_time.h"
#include "model/logging/hmi_logger.h"
#include "model/records/enumerations.h"
#include "model/records/recipe_records.h"
#include "runtime/tag_binding_signature.h"

namespace {

HmiTag* FindListedTag(std::vector<HmiTag>& tags, int id) {
    for (HmiTag& tag : tags)
        if (tag.id == id) return &tag;
    return nullptr;
}

bool StillBound(const HmiTag* tag, const HmiRecipeItem& item, const std::vector<HmiDevice>& devices,
                const std::string& bound_vision_project) {
    return tag != nullptr && tag->writable && TagBindingSignature(*tag, devices, bound_vision_project) == item.binding;
}

double SentValue(const HmiRecipeItem& item) {
    // A 32-bit float target holds the rounded number: 0.1 becomes 0.10000000149011612, and the
    // read-back is compared exactly.
    return item.type == kHmiValueFloat32 ? static_cast<double>(static_cast<float>(item.value)) : item.value;
}

void AwaitAcknowledgement(HmiRecipeTransfer& transfer, std::uint64_t command, std::int64_t deadline) {
    // OnAcknowledged accepts only this id, and the deadline set here also covers the read-back.
    transfer.command_id = command;
    transfer.deadline = deadline;
    transfer.rows[transfer.index].command_id = command;
    transfer.rows[transfer.index].outcome = HmiRecipeTransferRow::kAwaitingAck;
    transfer.state = HmiRecipeTransfer::kAwaitingAcknowledgement;
    transfer.detail = "等待写入应答";
}

void SendInternal(HmiRecipeTransfer& transfer, HmiTag& tag, const HmiRecipeItem& item, std::int64_t now) {
    tag.value = SentValue(item);
    tag.valid = true;
    // The id 1 is local to these two calls; the state has to be set first, or the acknowledgement
    // would be ignored.
    AwaitAcknowledgement(transfer, 1, now + hmi::MillisecondsNs(1000));
    transfer.OnAcknowledged(1, RecipeWriteAck::kAcknowledged, now);
    // The tag holds the value from `now` on: its own sample is newer than the acknowledgement.
    transfer.OnReadback(tag.id, tag.value, true, now + 1);
}

// The item's deadline: two polls and timeouts of the device, 1 to 30 s, in 64 bits so no
// setting can wrap it.
std::int64_t DeviceDeadlineMs(const std::vector<HmiDevice>& devices, int device_id) {
    std::int64_t length = 1000;
    for (const HmiDevice& device : devices)
        if (device.id == device_id) length = 2 * (static_cast<std::int64_t>(device.timeout_ms) + device.poll_ms);
    // A timeout of 1000 and a poll of 500 give 3000 ms; 100 and 100 give 400, raised to 1000.
    return std::clamp<std::int64_t>(length, 1000, 30000);
}

void SendToDevice(HmiRecipeTransfer& transfer, const HmiRecipeStepModel& model, HmiTag& tag, const HmiRecipeItem& item,
                  std::int64_t now) {
    const auto device = std::find_if(model.devices.begin(), model.devices.end(),
                                     [&](const HmiDevice& d) { return d.id == tag.device_id; });
    // Asked again for each item, since the approval can lapse after the pre-flight.
    const std::string lock = RecipeWriteLockReason(device == model.devices.end() ? nullptr : &*device);
    if (!lock.empty()) {
        tag.status = lock;
        transfer.Fail(lock);
        return;
    }
    // Stands as the reason when there is no engine; otherwise QueueWrite is handed it to fill.
    std::string error = "通信未启动";
    const std::uint64_t command = model.io_engine ? model.io_engine->QueueWrite(tag.id, item.value, error) : 0;
    if (command == 0) {
        // Still in the ready state, so the item's row stays unsent.
        transfer.Fail(error);
        return;
    }
    model.pending_writes[tag.id] = command;
    AwaitAcknowledgement(transfer, command, now + hmi::MillisecondsNs(DeviceDeadlineMs(model.devices, tag.device_id)));
}

void SendVision(HmiRecipeTransfer& transfer, const HmiRecipeStepModel& model, const HmiTag& tag,
                const HmiRecipeItem& item, std::int64_t now) {
    // Calling an empty std::function throws, so a missing callback counts as a refusal, id 0.
    const std::uint64_t command =
        model.vision_write_tracked ? model.vision_write_tracked(tag.address, SentValue(item)) : 0;
    if (command == 0) {
        transfer.Fail("视觉参数未接收；停止后续下发");
        return;
    }
    // The acknowledgement must carry the same top bit to match: id 5 is awaited as
    // 0x8000000000000005.
    AwaitAcknowledgement(transfer, command | kRecipeVisionCommandBit, now + hmi::MillisecondsNs(3000));
}

std::string Digits17(double value) {
    // Seventeen significant digits tell any two doubles apart, so the log shows a mismatch in the
    // last bit; 0.1 prints as 0.10000000000000001.
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}

}  // namespace

std::string RecipeWriteLockReason(const HmiDevice* device) {
    if (device == nullptr) return "PLC写入已锁定：绑定设备不存在";
    if (device->IsFieldWriteApproved()) return {};
    return "PLC写入已锁定：配方下发须填写型号、固件和现场验收记录，并与当前通信配置重新确认";
}

bool BeginRecipeTransfer(HmiRecipeTransfer& transfer, const HmiRecipe& recipe, std::string& message) {
    if (transfer.IsBusy() || recipe.items.empty() || recipe.items.size() > kMaxRecipeItems ||
        !std::all_of(recipe.items.begin(), recipe.items.end(), [](const HmiRecipeItem& i) { return i.IsValid(); })) {
        message = "配方无法开始";
        return false;
    }
    transfer.recipe = recipe;
    transfer.index = 0;
    transfer.command_id = 0;
    // Left over from an earlier run, it would let a late sample write into the new rows.
    transfer.unknown_since = 0;
    transfer.rows.clear();
    for (const HmiRecipeItem& item : recipe.items) {
        HmiRecipeTransferRow row;
        row.tag_id = item.tag;
        row.expected = item.WrittenValue();
        transfer.rows.push_back(row);
    }
    transfer.state = HmiRecipeTransfer::kReady;
    transfer.detail = "准备下发";
    HmiLogger::Instance().Write(static_cast<int>(HmiLogLevel::Info), "HMI-Recipe", "start recipe=" + recipe.name);
    return true;
}

void GuardRecipeBinding(HmiRecipeTransfer& transfer, const std::vector<HmiTag>& tags,
                        const std::vector<HmiDevice>& devices, const std::string& bound_vision_project) {
    const HmiRecipeItem* item = transfer.CurrentItem();
    if (item == nullptr) return;
    const auto tag = std::find_if(tags.begin(), tags.end(), [&](const HmiTag& t) { return t.id == item->tag; });
    // A lost binding stops the transfer here, while StepRecipeTransfer reports it as a failure.
    if (!StillBound(tag == tags.end() ? nullptr : &*tag, *item, devices, bound_vision_project)) transfer.StopTransfer();
}

void StepRecipeTransfer(HmiRecipeTransfer& transfer, const HmiRecipeStepModel& model, std::int64_t now) {
    // Comes before any sending, so this step sends no item once the role is lost; does nothing
    // when the transfer is not busy.
    if (!model.engineer) transfer.StopTransfer();
    transfer.CheckDeadline(now);
    const HmiRecipeItem* current = transfer.CurrentItem();
    if (current == nullptr) return;
    const HmiRecipeItem item = *current;
    HmiTag* tag = FindListedTag(model.tags, item.tag);
    if (!StillBound(tag, item, model.devices, model.bound_vision_project)) {
        transfer.Fail("下发中变量配置已改变，停止后续项");
        return;
    }
    if (transfer.state == HmiRecipeTransfer::kAwaitingReadback) {
        // Reached when the read-back in SendInternal did not confirm the item; the tag is offered
        // again on later steps until the deadline.
        if (tag->source == kHmiSourceInternal && now > transfer.ack_time)
            transfer.OnReadback(tag->id, tag->value, tag->valid, now);
        return;
    }
    if (transfer.state != HmiRecipeTransfer::kReady) return;
    switch (tag->source) {
    case kHmiSourceInternal: SendInternal(transfer, *tag, item, now); break;
    case kHmiSourceVisionParameter: SendVision(transfer, model, *tag, item, now); break;
    // The pre-flight refuses other sources, so what is left is a device tag.
    default: SendToDevice(transfer, model, *tag, item, now); break;
    }
}

void LogRecipeStep(const HmiRecipeTransfer& transfer, int starting_state, std::string& logged_detail,
                   std::string& recipe_status) {
    if (transfer.detail.empty() || (transfer.state == starting_state && transfer.detail == logged_detail)) return;
    logged_detail = transfer.detail;
    recipe_status = transfer.detail;
    std::string line = transfer.detail + " completed=" + std::to_string(transfer.index);
    if (!transfer.rows.empty()) {
        // On completion index equals the number of rows and is held at the last: three rows with
        // index 3 log item 3. Between items it already points at the next row, not the one just
        // confirmed.
        const std::size_t at = std::min<std::size_t>(transfer.index, transfer.rows.size() - 1);
        const HmiRecipeTransferRow& row = transfer.rows[at];
        line += " item=" + std::to_string(at + 1) + " tag=" + std::to_string(row.tag_id) +
                " command=" + std::to_string(row.command_id) + " target=" + Digits17(row.expected) +
                " readback=" + (row.readback_valid ? Digits17(row.readback) : std::string("invalid")) +
                " outcome=" + RecipeOutcomeText(row.outcome);
    }
    const HmiLogLevel level = transfer.state == HmiRecipeTransfer::kFailed ? HmiLogLevel::Error : HmiLogLevel::Info;
    HmiLogger::Instance().Write(static_cast<int>(level), "HMI-Recipe", line);
}
