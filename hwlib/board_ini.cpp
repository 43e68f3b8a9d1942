#include "hwlib/board_ini.h"

#include "platform/profile.h"

namespace quil::hwlib {

int ReadBoardInt(const char* section, const char* key, int defaultValue)
{
    // The profile reader answers unsigned; negative values come back as they were written.
    return static_cast<int>(GetPrivateProfileInt(section, key, defaultValue, kBoardIniFile));
}

}  // namespace quil::hwlib
