// The analogue video standard chosen for the composite and the S-video
// input: stored by name in the settings, shown as a list of nine entries.
#pragma once

#include <array>
#include <string>
#include <string_view>

class ITunerHost;

inline constexpr int kVideoStandardCount = 9;
// The texts the lists show, in list order.
inline constexpr std::array<const char*, kVideoStandardCount> kVideoStandardLabels = {
    "NTSC-M", "NTSC-J", "PAL-M", "SECAM-DK", "SECAM", "PAL-BG", "PAL-I", "PAL-DK", "PAL-N"};
// The names the settings store, in list order.
inline constexpr std::array<const char*, kVideoStandardCount> kVideoStandardNames = {
    "NTSC", "NTSCJ", "PALM", "SECAMDK", "SECAM", "PALBG", "PALI", "PALDK", "PALN"};
// Main window video sources.
inline constexpr int kCompositeVideoSourceIndex = 1;
inline constexpr int kSVideoVideoSourceIndex = 2;

// The list index of a stored name, or -1 when it names none of the nine.
// Values are read into 8 characters, so at most 7 count. "NTSC" must match
// whole (else "NTSCJ" would be taken for it); the others match on their
// letters, which files written by older versions rely on. "SECAMDK" is
// tried before "SECAM", so "SECAM" stays plain SECAM.
int VideoStandardIndexOfName(std::string_view stored);

// Reads, keeps and writes the two inputs' standards.
class VideoStandardChoice {
public:
    // Reads EXTERNSYSTEM and S_VIDEOSYSTEM of the settings file.
    explicit VideoStandardChoice(std::string settingsFile);

    int StoredCompositeIndex() const { return m_storedComposite; }
    int StoredSVideoIndex() const { return m_storedSVideo; }
    int CompositeIndex() const { return m_composite; }
    int SVideoIndex() const { return m_sVideo; }
    void SelectComposite(int index) { m_composite = index; }
    void SelectSVideo(int index) { m_sVideo = index; }

    // Writes both selections and, when the input now shown is one whose
    // standard changed, has the host apply it. An input left without a
    // selection keeps its stored name.
    void Accept(ITunerHost* host);

private:
    void WriteName(const char* key, int index);

    std::string m_settingsFile;
    int m_storedComposite = -1;
    int m_storedSVideo = -1;
    int m_composite = -1;
    int m_sVideo = -1;
};
