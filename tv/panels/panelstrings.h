// The panels' texts, by their string-table ids.
#pragma once

namespace panelstr {
inline constexpr int CannotOpenFile = 141;
inline constexpr int Default = 172;
inline constexpr int TvAir = 173;
inline constexpr int TvCable = 174;
inline constexpr int VideoPaused = 189;
inline constexpr int Warning = 190;
inline constexpr int External = 201;
inline constexpr int Svideo = 202;
inline constexpr int CaptureMessages = 200;
inline constexpr int PauseWord = 203;
inline constexpr int DeleteFail = 204;
inline constexpr int FileInUse = 205;
inline constexpr int UnknownColorFormat = 209;
}  // namespace panelstr

// The text of a string id, "" for an id the panels do not use.
const char* PanelString(int id);
