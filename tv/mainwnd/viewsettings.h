// The viewer's numbers in the shared settings file.
#pragma once

#include "common/inifiles.h"
#include "platform/profile.h"

#include <string>

// Keeps integers as decimal text in one shared file; a key that is absent reads as the caller's
// default.
inline int ReadSettingInt(const char* section, const char* key, int defaultValue)
{
    return static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, ini::kSettingsFile));
}

// Stores 12 as the text "12", which ReadSettingInt parses back.
inline void WriteSettingInt(const char* section, const char* key, int value)
{
    WritePrivateProfileString(section, key, std::to_string(value).c_str(), ini::kSettingsFile);
}
