// The panels' texts, by their string-table ids.
#pragma once

namespace panelstr {
inline constexpr int Default = 172;
inline constexpr int TvAir = 173;
inline constexpr int TvCable = 174;
inline constexpr int VideoPaused = 189;
inline constexpr int Warning = 190;
inline constexpr int External = 201;
inline constexpr int Svideo = 202;
} // namespace panelstr

// The text of a string id, "" for an id the panels do not use.
const char* PanelString(int id);
