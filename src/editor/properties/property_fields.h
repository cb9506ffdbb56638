#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/property_rows.h"

// Small pieces every page of the property panel draws with, over the project's own field types.
namespace hmi::panel {

// A text field over a string, whole whatever its length (PropertyInputString); an edit past
// `max_bytes`, the project file's bound for the field, is refused with its reason.
inline bool TextRow(const char* label, std::string& text, std::size_t max_bytes = kAnyTextLength) {
    return PropertyInputString(label, text, StringInput{.max_bytes = max_bytes});
}
// A colour field over a packed 0xAABBGGRR colour.
bool ColorRow(const char* label, std::uint32_t& packed);
// Raises a value below `minimum` (a non-number too) and lowers one above `maximum`.
float ClampField(float value, float minimum, float maximum);

// Item lists of the panel's combos, zero-separated for the property rows.
inline constexpr const char* kImageModes = "完整显示\0拉伸\0铺满裁切\0";
inline constexpr const char* kDisplayConditions = "非 0 时显示\0等于\0不等于\0大于等于\0小于等于\0";
inline constexpr const char* kInteractionConditions = "非 0 时允许\0等于\0不等于\0大于等于\0小于等于\0";
inline constexpr const char* kImageSources = "当前流程输出\0图像采集\0快速匹配\0圆定位\0Blob\0结果判定\0";
inline constexpr const char* kRunDisplays = "仅图标\0仅文字\0图标和文字\0";
inline constexpr const char* kAnimations = "静止\0旋转\0闪烁\0";
inline constexpr const char* kAccessModes = "只显示\0只输入\0输入并显示\0";
inline constexpr const char* kDataFormats = "Bool\0Int16\0UInt16\0Int32\0UInt32\0Float32\0";
inline constexpr const char* kWordOrders = "自动（按PLC类型）\0ABCD 高字在前\0CDAB 低字在前\0BADC\0DCBA\0";
inline constexpr const char* kVectorStateMeanings = "BOOL：0关闭，非0打开\0数值：0到N-1\0";
inline constexpr const char* kStateModes = "BOOL 开关\0Bit/数值多状态\0";
inline constexpr const char* kButtonActions =
    "设为 ON\0设为 OFF\0切换开关\0复位型（按下ON，松开OFF）\0切换页面\0打开弹出页\0关闭弹出页\0";
inline constexpr const char* kLanguages = "中文\0English\0";
inline constexpr const char* kTextAlignments = "左对齐\0置中对齐\0右对齐\0";
inline constexpr const char* kWidgetStyles =
    "工业蓝\0启动绿\0停止红\0警告橙\0科技青\0深海蓝\0石墨黑\0银灰\0浅色面板\0高对比黄\0渐进紫\0天蓝\0翡翠绿\0玫红\0"
    "圆角胶囊\0方角边框\0玻璃暗色\0机械灰\0极简白\0无边框透明\0";
inline constexpr const char* kAlarmBoxLooks =
    "标准表格\0工业蓝\0安全绿\0停机红\0警告橙\0科技青\0深海蓝\0石墨黑\0浅色面板\0高对比黄\0渐进紫\0天蓝\0翡翠绿\0玫红\0"
    "金属灰\0暗色仪表\0暖灰\0机械灰\0极简白\0无边框透明\0";
inline constexpr const char* kLampFaces =
    "圆形\0方形\0胶囊\0菱形\0圆形灯座\0发光LED\0圆环\0横向条\0纵向条\0六边形\0双层方灯\0交通灯\0角标\0细胶囊\0宽圆盘\0"
    "八边形\0三角警示\0金属灯\0底部状态线\0空心圆\0";
#define RIDIDOD_SHARED_FACES                                                                                                                                  \
    "胶囊\0直角\0描边\0凸起\0凹陷\0玻璃高光\0双线边框\0左状态条\0底状态条\0霓虹\0LED面板\0页签\0斜角强调\0紧凑芯片\0" \
    "立体阴影\0"                                                                                                                                          \
    "金属\0信息框\0极简下划线\0纯文字\0矢量双框\0矢量左标\0矢量角标\0矢量切角\0数码点阵\0工程斜纹\0高亮边框\0右箭头\0"
inline constexpr const char* kButtonFaces = "经典圆角\0" RIDIDOD_SHARED_FACES;
inline constexpr const char* kDataFaces = "标准输入框\0" RIDIDOD_SHARED_FACES;
inline constexpr const char* kMeterFaces = "标准面板\0" RIDIDOD_SHARED_FACES;
#undef RIDIDOD_SHARED_FACES

inline constexpr const char* kRoles[] = {"操作员", "工程师", "管理员"};
inline constexpr const char* kWidgetKindNames[] = {"文本",   "数值显示", "数值输入", "指示灯",  "按钮", "切换开关",
                                                   "仪表",   "进度条",   "分组框",   "图片",    "启动", "停止",
                                                   "报警框", "视觉显示", "视觉启停", "系统时间"};

}  // namespace hmi::panel
