#pragma once

// The application's identity.

namespace version {

inline constexpr char kAppName[] = "Dravik";
inline constexpr char kExecutable[] = "qelvor";
// The desktop entry's name without ".desktop" (its AppStream id), which the
// window system matches the running dialog's windows with.
inline constexpr char kDesktopId[] = "io.github.dravik.qelvor";
inline constexpr char kVersion[] = "1.0.0.1";
inline constexpr char kDescription[] = "Dravik";

inline constexpr int kMajor = 1;
inline constexpr int kMinor = 0;
inline constexpr int kPatch = 0;
inline constexpr int kBuild = 1;

// The dialog's title: the name and the major.minor version.
inline constexpr char kWindowTitle[] = "Dravik v1.0";

}  // namespace version
