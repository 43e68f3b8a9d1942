/*
 * Translates the standards of two inputs between list indexes and the names in the settings file.
 * The constructor reads each name once and starts the selection from it. Accept writes the
 * selections back, then compares them with the values first read to decide whether the host is
 * called.
 */
#include "tv/channels/video_standard_choice.h"

#include "common/inifiles.h"
#include "platform/profile.h"
#include "tv/channels/tuner_host.h"

#include <cstring>

namespace {
constexpr DWORD kStoredNameSize = 8;

int ReadIndex(const char* key, const std::string& file)
{
    char value[kStoredNameSize] = {};
    GetPrivateProfileString(ini::tvinfo_upper::kSection, key, ini::tvinfo_upper::kVideoSystemDefault, value,
                            kStoredNameSize, file.c_str());
    return VideoStandardIndexOfName(value);
}

bool ValidIndex(int index) { return index >= 0 && index < kVideoStandardCount; }
}  // namespace

int VideoStandardIndexOfName(std::string_view stored)
{
    if (stored.size() >= kStoredNameSize) stored = stored.substr(0, kStoredNameSize - 1);
    for (int i = 0; i < kVideoStandardCount; ++i) {
        const std::string_view name = kVideoStandardNames[static_cast<std::size_t>(i)];
        const bool whole = i == 0;
        // "NTSCJ" fails the whole match at 0 and is found at 1; "PALBGX" still gives 5, since only
        // its start counts. An empty text matches nothing and gives -1.
        if (whole ? stored == name : stored.starts_with(name)) return i;
    }
    return -1;
}

VideoStandardChoice::VideoStandardChoice(std::string settingsFile) : m_settingsFile(std::move(settingsFile))
{
    m_storedSVideo = ReadIndex(ini::tvinfo_upper::kSVideoSystem, m_settingsFile);
    m_storedComposite = ReadIndex(ini::tvinfo_upper::kExternSystem, m_settingsFile);
    m_composite = m_storedComposite;
    m_sVideo = m_storedSVideo;
}

void VideoStandardChoice::WriteName(const char* key, int index)
{
    if (!ValidIndex(index)) return;
    WritePrivateProfileString(ini::tvinfo_upper::kSection, key, kVideoStandardNames[static_cast<std::size_t>(index)],
                              m_settingsFile.c_str());
}

void VideoStandardChoice::Accept(ITunerHost* host)
{
    WriteName(ini::tvinfo_upper::kExternSystem, m_composite);
    WriteName(ini::tvinfo_upper::kSVideoSystem, m_sVideo);
    if (host == nullptr) return;
    const int source = host->VideoSourceIndex();
    // A change to the input not on show is only stored: with source 2, composite going from 0 to 5
    // writes "PALBG" but makes no host call by itself.
    const bool compositeShownAndChanged = source == kCompositeVideoSourceIndex && m_composite != m_storedComposite;
    const bool sVideoShownAndChanged = source == kSVideoVideoSourceIndex && m_sVideo != m_storedSVideo;
    if (compositeShownAndChanged || sVideoShownAndChanged) host->SetVideoStandard();
}
