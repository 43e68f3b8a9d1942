// The CD-audio panel's texts.
#pragma once

inline constexpr char kCdStringUnknownError[] = "Unknow Error";
inline constexpr char kCdStringCannotOpen[] = "Application will terminate because,it could not open CD-ROM device.";
inline constexpr char kCdStringWarning[] = "Warning!";
// The help page did not open: the viewer's panels say it with these words.
inline constexpr char kCdStringCannotOpenFile[] = "Can not open file ! Please check  is file exist  !";
