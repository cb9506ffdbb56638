#include "runtime/recipe_transfer.h"

void HmiRecipeTransfer::StopTransfer() {
    state = kStopped;
    message = "已停止后续下发；已发送项可能已执行，不自动回滚";
}
