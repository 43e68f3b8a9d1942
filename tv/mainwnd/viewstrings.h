// The TV viewer's texts, by their string id.
#pragma once

// Looks texts up through a single switch over sparse ids, with the title kept apart as a constant.
inline constexpr char kTavrelTitle[] = "Tavrel";

// The result points to a string literal that lasts the whole run, so callers must not free it.
inline const char* TavrelString(int id)
{
    switch (id) {
    case 1: return "minimize screen";
    case 2: return "full screen";
    case 3: return "close application";
    case 4: return "power off";
    case 5: return "channel up";
    case 6: return "channel down";
    case 7: return "volumn up";
    case 8: return "volumn down";
    case 9: return "mute";
    case 10: return "turn on(off)  control panel";
    case 131: return "Fail to initialize HardWare.";
    case 143: return "Can not save the file. Please check your directory.";
    case 144: return "Can not pause the video.";
    case 145: return "Please Re-install the Application!";
    case 189: return "The video have pause , please press pause again!";
    case 190: return "Warning";
    case 208: return "MUTE";
    case 210: return "- Volume +";
    case 211: return "EXT";
    case 212: return "S_Video";
    // An id with no case, such as 11, gives an empty string and not null.
    default: return "";
    }
}
