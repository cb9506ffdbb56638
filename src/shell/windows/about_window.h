#pragma once

#include <filesystem>
#include <functional>
#include <string>

class HmiImageCache;

// The window "关于 Varodir HMI". The frame loop draws it every frame (after the port dialog)
// while `open` is set.

struct AboutWindowContext {
    bool& open;
    HmiImageCache* branding;  // the branding image cache; null draws no logo
    const std::filesystem::path& exe_folder;
    const char* version;              // "0.4.73"
    bool locked;                      // a locked production runtime
    const std::string& project_name;  // --project-name, UTF-8
    // Opens a web address in the desktop's browser; false when it could not be opened.
    std::function<bool(const std::string& address)> open_web_address;
};

// The maker's web domain, the label of the about window's link button. It is the maker's own and
// supplied with the build (RIDIDOD_MAKER_WEB_DOMAIN); without it the window has no link button.
#ifndef RIDIDOD_MAKER_WEB_DOMAIN
#define RIDIDOD_MAKER_WEB_DOMAIN ""
#endif
inline constexpr const char* kMakerWebDomain = RIDIDOD_MAKER_WEB_DOMAIN;

// The logo for the current background: "Vozura-logo.png" on a dark one, "Vozura-logo-light.png"
// on a light one, in "assets/branding" of the exe folder.
std::filesystem::path AboutLogoPath(const std::filesystem::path& exe_folder, bool dark_background);

void DrawAboutWindow(const AboutWindowContext& context);
