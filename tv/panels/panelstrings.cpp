/*
 * Maps numeric string ids to the fixed English texts the panels show, such as tooltips,
 * message-box texts and status words. PanelString() walks one constant table and hands out a
 * pointer into it, so there is no setup, no shared mutable state and nothing to free.
 */
#include "tv/panels/panelstrings.h"

#include <utility>

namespace {

// The ids are sparse and several share a text: 5, 46 and 49 all read "channel up". Each id must
// appear once, since the lookup stops at the first match. CPanelWnd::event() converts tooltips
// with fromLatin1(), so a character outside Latin-1 would show up garbled.
constexpr std::pair<int, const char*> kStrings[] = {
    {2, "full screen"},
    {4, "power off"},
    {5, "channel up"},
    {6, "channel down"},
    {7, "volumn up"},
    {8, "volumn down"},
    {9, "mute"},
    {11, "switch to TV Mode"},
    {12, "switch to FM Mode"},
    {13, "switch to CD Mode"},
    {14, "switch to VCR Mode"},
    {15, "information"},
    {16, "help"},
    {17, "minimize panel"},
    {18, "change window size"},
    {19, "video configuration"},
    {20, "audio configuration"},
    {22, "16 channel preview"},
    {23, "channel loop"},
    {24, "external source"},
    {25, "tv source"},
    {26, "svideo source"},
    {27, "take snapshot"},
    {29, "always on top"},
    {30, "number pad"},
    {38, "configuration"},
    {39, "auto scan"},
    {40, "channel loop"},
    {41, "memory"},
    {42, "shift back"},
    {43, "shift forward"},
    {44, "by channel number"},
    {45, "by frequency"},
    {46, "channel up"},
    {47, "channel down"},
    {48, "hide panel"},
    {49, "channel up"},
    {50, "channel down"},
    {51, "volumn up"},
    {52, "volumn down"},
    {53, "mute"},
    {54, "channel loop"},
    {55, "svideo source"},
    {56, "tv source"},
    {57, "external source"},
    {58, "audio configuration"},
    {60, "take snapshot"},
    {72, "play"},
    {73, "record"},
    {75, "channel loop"},
    {76, "pause"},
    {77, "stop"},
    {78, "number pad"},
    {141, "Can not open file ! Please check  is file exist  !"},
    {147, "Channel"},
    {148, "Frequency"},
    {149, "Name"},
    {150, "ERROR:Invalid number. Please input number 1 to 20."},
    {151, "ERROR: Invalid number. Please input number 87.5 to 108."},
    {152, "Pause"},
    {153, "Display Style"},
    {172, "Default"},
    {173, "TV Air"},
    {174, "TV Cable"},
    {187, "Play   00 : 00 : 00"},
    {188, "Please input from 1 to 20 FM of station"},
    {189, "The video have pause , please press pause again!"},
    {190, "Warning"},
    {200, "Capture Messages"},
    {201, "External"},
    {202, "Svideo "},
    {203, "Pause"},
    {204, "Delete Fail!"},
    {205, "The AVI file you want to write currently used by another program!,or you can change system setup to "
          "choice [User Windows classic folders]."},
    {209, "Unknown color format detected !"},
};

}  // namespace

// The result points to a string literal: it stays valid for the whole run and must not be freed.
const char* PanelString(int id)
{
    // A linear search, so the order of the entries does not matter to it.
    for (const auto& [key, text] : kStrings)
        if (key == id) return text;
    // Never null, so callers can build a QString or a std::string from the result without a check.
    return "";
}
