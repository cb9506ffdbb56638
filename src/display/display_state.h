#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_map>

#include "display/clock_text.h"
#include "display/face_cache.h"
#include "display/hmi_image.h"
#include "display/other_pages_rehearsal.h"
#include "display/undrawn_widgets.h"

namespace hmi {

// What the display keeps between frames: drawn faces, clock texts, the widgets that owe
// something once they go undrawn, image zoom, and the host's picture loaders.
struct DisplayState {
    // The runtime page's widget faces from earlier frames, copied while they stay the same.
    FaceCache face_cache;
    // The designer canvas's widget previews, kept the same way under keys of their own.
    FaceCache designer_faces;
    // Where the runtime page's canvas began in its last frame, once a frame has drawn it: a page is
    // rehearsed there, so that its faces are copied where they were painted, not moved, which a
    // float's rounding would leave a little off what painting them there gives.
    std::optional<ImVec2> page_canvas_corner;
    // The GUI library's id of that canvas's window: between frames, its draw list is given the room a
    // switch to the largest page not shown will need.
    unsigned page_canvas_window = 0;
    // How far the faces of the pages not shown are recorded between frames.
    OtherPagesRehearsal other_pages;
    // While set, the runtime page is drawn but not entered: its "进入" event is left to a frame shown.
    bool page_entry_held = false;
    // The system-time widgets' text of the current second.
    ClockTexts clock_texts;
    // Momentary widgets held down, each owing its release with the tag it is owed to, and the
    // value boxes whose entry is open; both closed when their widget goes undrawn.
    UndrawnWidgets held_presses;
    UndrawnWidgets open_entries;
    struct VisionZoom {
        float zoom = 1.0f;
        float centre_x = 0.5f;
        float centre_y = 0.5f;
    };
    std::unordered_map<int, VisionZoom> vision_zoom;
    // The window "图片资源".
    bool image_resources_open = false;
    bool image_cache_refresh_requested = false;
    // Installed by the host: a picture file, and a vision program's image of a flow's operator.
    std::function<HmiImage(const std::filesystem::path& path)> load_image;
    std::function<HmiImage(int flow, int node)> vision_image;
};

}  // namespace hmi
