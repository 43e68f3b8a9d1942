/*
 * Models the board's chips as small state machines driven one byte at a time. Select opens a
 * transfer in one direction, Write and Read move bytes, and End closes it. The decoders store
 * register bytes at once, whereas the tuner and the EEPROM collect them and apply them only in
 * End. Tuner reception is worked out afresh from the divider, the control word and the configured
 * stations on each query.
 */
#include "emulator/chips.h"

#include <cstdlib>

namespace quil::emu {

// A write starts with a sub-address; a read continues from wherever the pointer was left.
bool Saa7111::Select(bool read)
{
    m_expectSub = !read;
    return true;
}

bool Saa7111::Write(std::uint8_t byte)
{
    if (m_expectSub) {
        m_pointer = byte & 0x1F;
        m_expectSub = false;
        return true;
    }
    // A write to the status register is dropped, but the pointer still advances, wrapping from
    // 0x1F to 0.
    if (m_pointer != kStatus) m_regs[m_pointer] = byte;
    m_pointer = (m_pointer + 1) & 0x1F;
    return true;
}

std::uint8_t Saa7111::Read()
{
    std::uint8_t value = m_pointer == kStatus ? m_status() : m_regs[m_pointer];
    m_pointer = (m_pointer + 1) & 0x1F;
    return value;
}

bool Tuner::Select(bool read)
{
    if (!read) m_pending.clear();
    return true;
}

bool Tuner::Write(std::uint8_t byte)
{
    // Bytes after the fourth are accepted and ignored.
    if (m_pending.size() < 4) m_pending.push_back(byte);
    return true;
}

void Tuner::End()
{
    // Two or three bytes change only the divider, so the control word, and with it the TV or FM
    // mode, persists.
    if (m_pending.size() >= 2) m_divider = static_cast<std::uint16_t>((m_pending[0] << 8) | m_pending[1]);
    if (m_pending.size() >= 4) m_control = static_cast<std::uint16_t>((m_pending[2] << 8) | m_pending[3]);
    m_pending.clear();
}

std::int64_t Tuner::FrequencyKhz() const
{
    if (IsFm()) return std::int64_t{m_divider} * 50 - 10700;
    // Multiplying before halving keeps the 62.5 kHz step in integers: divider 1616 gives 101000 -
    // 45750 = 55250 with the default IF.
    return std::int64_t{m_divider} * 125 / 2 - m_config.tvIfKhz;
}

const TvStation* Tuner::TvStationTuned() const
{
    if (IsFm() || m_divider == 0) return nullptr;
    std::int64_t f = FrequencyKhz();
    for (const TvStation& s : m_config.tvStations)
        if (std::llabs(s.pictureKhz - f) <= m_config.tvToleranceKhz) return &s;
    return nullptr;
}

const FmStation* Tuner::FmStationTuned() const
{
    if (!IsFm()) return nullptr;
    std::int64_t f = FrequencyKhz();
    for (const FmStation& s : m_config.fmStations)
        if (std::llabs(s.khz - f) <= m_config.fmToleranceKhz) return &s;
    return nullptr;
}

bool Tuner::HasSignal() const { return IsFm() ? FmStationTuned() != nullptr : TvStationTuned() != nullptr; }

std::uint8_t Tuner::Status() const
{
    if (IsFm()) {
        const FmStation* s = FmStationTuned();
        if (!s) return m_config.fmNoStationStatus;
        // With the default tolerances, a stereo station at 88100 reports stereo at 88150, mono at
        // 88200 and no station at 88250.
        const bool nearCentre = std::llabs(s->khz - FrequencyKhz()) <= m_config.fmStereoKhz;
        return s->stereo && nearCentre ? m_config.fmStereoStatus : m_config.fmMonoStatus;
    }
    return TvStationTuned() ? m_config.tvSignalStatus : m_config.tvNoSignalStatus;
}

bool SoundProcessor::Select(bool read)
{
    if (!read) {
        m_transferBytes.clear();
        return true;
    }
    static const std::vector<std::uint8_t> probe{0x13, 0x00, 0x1E};
    m_answer.clear();
    // The probe is recognised only if End has closed its write, since that is where m_lastWrite is
    // set.
    if (m_lastWrite == probe && m_config.soundChip == SoundChip::Msp3410D)
        m_answer = {0x02, 0x04};
    else if (m_lastWrite == probe && m_config.soundChip == SoundChip::Msp3415D)
        m_answer = {0x01, 0x04};
    else {
        auto s = StatusBytes();
        m_answer.assign(s.begin(), s.end());
    }
    m_answerPos = 0;
    return true;
}

bool SoundProcessor::Write(std::uint8_t byte)
{
    m_transferBytes.push_back(byte);
    m_commands.push_back(byte);
    // The log is bounded: past 65536 bytes the oldest 32768 are dropped.
    if (m_commands.size() > 65536) m_commands.erase(m_commands.begin(), m_commands.begin() + 32768);
    if (byte <= 0x3F)
        m_volume = byte;
    else if (byte >= 0x40 && byte <= 0x43)
        m_source = byte & 3;
    else if (byte >= 0x60 && byte <= 0x6E)
        m_bass = byte & 0x0F;
    else if (byte >= 0x70 && byte <= 0x7E)
        m_treble = byte & 0x0F;
    return true;
}

std::uint8_t SoundProcessor::Read()
{
    // Needs an earlier Select(true), which fills m_answer; the modulo makes a long read repeat the
    // answer.
    std::uint8_t v = m_answer[m_answerPos % m_answer.size()];
    ++m_answerPos;
    return v;
}

void SoundProcessor::End()
{
    // A transfer that wrote nothing keeps the previous m_lastWrite, so ending a read does not
    // forget the probe.
    if (!m_transferBytes.empty()) m_lastWrite = m_transferBytes;
    m_transferBytes.clear();
}

std::array<std::uint8_t, 6> SoundProcessor::StatusBytes() const
{
    return {static_cast<std::uint8_t>(m_volume),
            static_cast<std::uint8_t>(m_bass),
            static_cast<std::uint8_t>(m_treble),
            0x00,
            0x00,
            static_cast<std::uint8_t>(m_source & 3)};
}

bool Tda9840::Select(bool read)
{
    m_expectSub = !read;
    return true;
}

bool Tda9840::Write(std::uint8_t byte)
{
    if (m_expectSub) {
        m_pointer = byte & 3;
        m_expectSub = false;
    } else {
        m_regs[m_pointer & 3] = byte;
        m_pointer = (m_pointer + 1) & 3;
    }
    return true;
}

bool Eeprom::Select(bool read)
{
    // Refusing selection lets a host poll for the end of the write cycle.
    if (WriteCycleRunning()) return false;
    m_expectAddress = !read;
    m_page.clear();
    return true;
}

bool Eeprom::Write(std::uint8_t byte)
{
    if (m_expectAddress) {
        m_pointer = byte;
        m_expectAddress = false;
        return true;
    }
    // Held back until End, so m_bytes stays unchanged during the transfer. With 8-byte pages, the
    // offset after 0x47 is 0x40.
    m_page.emplace_back(m_pointer, byte);
    // Within a page the address wraps: a long write overwrites its own start.
    m_pointer = static_cast<std::uint8_t>((m_pointer & ~(kPageSize - 1)) | ((m_pointer + 1) & (kPageSize - 1)));
    return true;
}

void Eeprom::End()
{
    // Setting only the address starts no write cycle, so a read can follow immediately.
    if (m_page.empty()) return;
    // Applied in arrival order, so after a wrap the later byte for an offset wins.
    for (auto [offset, value] : m_page) m_bytes[offset] = value;
    m_page.clear();
    m_busyUntil = m_now() + m_writeCycleUs;
}

}  // namespace quil::emu
