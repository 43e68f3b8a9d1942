// The CD-audio panel's texts.
#pragma once

inline constexpr char kCdStringUnknownError[] = "Unknow Error";
inline constexpr char kCdStringCannotOpen[] = "Application will terminate because,it could not open CD-ROM device.";
inline constexpr char kCdStringWarning[] = "Warning!";
