/*
 * Sets up the application object and holds its small role and navigation helpers. The constructor
 * ties alarm events back to this object, builds the I/O engine from the stored factory and adds a
 * first default page.
 */
#include "model/app/runtime_hmi.h"

#include <utility>

namespace {

constexpr std::uint32_t kDefaultFavoriteColors[] = {
    0xffffffffu, 0xff000000u, 0xff1b2b3bu, 0xff1683d8u, 0xff27ae60u, 0xffe6a23cu, 0xffe74c3cu,
    0xff8e44adu, 0xff3498dbu, 0xff1abc9cu, 0xff2c3e50u, 0xff7f8c8du, 0xffbdc3c7u, 0xfff1c40fu,
    0xffe67e22u, 0xffd35400u, 0xffc0392bu, 0xff16a085u, 0xff2980b9u, 0xff34495eu,
};

}  // namespace

// The alarm callback captures this, so the object must keep its address while alarm_runtime can
// call it.
RuntimeHmi::RuntimeHmi(hmi::DeviceSessionFactory factory)
    : alarm_runtime([this](const hmi::AlarmEvent& event) { OnAlarmEvent(event); }) {
    session_factory = std::move(factory);
    // Uses the member, since factory has been moved from by now.
    io_engine = MakeIoEngine(session_factory);
    pages.emplace_back();
    designer_zoom = 0.0f;
    favorite_colors.assign(std::begin(kDefaultFavoriteColors), std::end(kDefaultFavoriteColors));
}

RuntimeHmi::~RuntimeHmi() = default;

std::unique_ptr<hmi::IoEngine> RuntimeHmi::MakeIoEngine(const hmi::DeviceSessionFactory& factory) {
    // The completion callback captures nothing: lanes call it on their own threads, so it must
    // never reach into an application object.
    return std::make_unique<hmi::IoEngine>(factory, &RuntimeHmi::OnMomentaryRelease);
}

bool RuntimeHmi::HasEngineerRole() const { return access_session.HasRole(kHmiRoleEngineer); }

// Page ids start at 1, which leaves 0 free to mean no page.
void RuntimeHmi::ResetPageNavigation() {
    pending_page_id = 0;
    popup_page_id = 0;
    popup_visible = false;
    entered_page_id = 0;
    entered_popup_id = 0;
}
