#pragma once

// What a raster picture that is not shown says instead, whichever decoder refused it.
namespace picture_refusals {

inline constexpr const char* kUndecodable = "无法解码图片";
inline constexpr const char* kSize = "图片尺寸上限4096×4096";
inline constexpr const char* kPixelsUnreadable = "读取图片像素失败";
inline constexpr const char* kDecoderMemory = "图片解码所需内存超过上限";
// Put between one of the texts above and the decoder's own words for its refusal.
inline constexpr const char* kReasonSeparator = "：";

}  // namespace picture_refusals
