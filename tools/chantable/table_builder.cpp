/*
 * Turns the country plans into the bytes of the channel table file: a 4-byte count, then for each
 * country a header, its air band and its cable band. Both bands have the same fixed number of
 * records, whatever the plan holds, so a channel is found by its position. Records and headers are
 * filled as structs and then encoded one by one into the output.
 */
#include "tools/chantable/table_builder.h"

#include <cstring>

#include "tv/channels/channel_table.h"

namespace chantable {

namespace {

void AppendBand(std::vector<std::uint8_t>& out, const std::vector<PlanChannel>& plan, bool secam)
{
    std::vector<ChannelRecord> records(kRecordsPerBand);
    // Every slot starts as an empty record that maps to itself; without the valid flag it is no
    // channel of the plan.
    for (int i = 0; i < kRecordsPerBand; ++i) {
        std::memset(&records[i], 0, sizeof(ChannelRecord));
        records[i].number = static_cast<unsigned char>(i);
        records[i].mappedTo = static_cast<unsigned char>(i);
    }
    for (const PlanChannel& c : plan) {
        // The number is used as an index below, so one outside the band is dropped, as is 0. If a
        // number occurs twice, the later channel replaces the earlier one.
        if (c.number <= 0 || c.number >= kRecordsPerBand) continue;
        ChannelRecord& r = records[c.number];
        r.flags = CHANNEL_FLAG_VALID | (secam ? CHANNEL_FLAG_SECAM_DK : 0);
        r.frequency = c.pictureMHz;
        CopyBoundedName(r.name, sizeof r.name, c.name.c_str());
    }
    for (const ChannelRecord& r : records) {
        std::uint8_t bytes[kChannelRecordFileSize];
        EncodeChannelRecord(r, bytes);
        out.insert(out.end(), bytes, bytes + sizeof bytes);
    }
}

}  // namespace

std::vector<std::uint8_t> BuildTableFile(const std::vector<CountryPlan>& plans)
{
    std::vector<std::uint8_t> out(4);
    const auto count = static_cast<std::uint32_t>(plans.size());
    // Lowest byte first, whatever the machine's own byte order: 8 countries give 8, 0, 0, 0.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(count >> (8 * i));
    for (const CountryPlan& plan : plans) {
        ChannelTableHeader h{};
        CopyBoundedName(h.name, sizeof h.name, plan.name.c_str());
        h.lowBandControl = kLowBandControl;
        h.midBandControl = kMidBandControl;
        h.highBandControl = kHighBandControl;
        h.intermediateFrequency = kIntermediateMHz;
        // The counts give the slots written for each band, not the channels in the plan, and must
        // match what AppendBand writes.
        h.airCount = kRecordsPerBand;
        h.cableCount = kRecordsPerBand;
        h.flags = TABLE_FLAG_SINGLE_IF;
        h.midHighEdge = plan.midHighEdgeMHz;
        h.sweepStart = plan.sweepStartMHz;
        h.lowMidEdge = plan.lowMidEdgeMHz;
        h.sweepEnd = plan.sweepEndMHz;
        h.secondIntermediateFrequency = kIntermediateMHz;
        std::uint8_t header[sizeof(ChannelTableHeader)];
        EncodeTableHeader(h, header);
        out.insert(out.end(), header, header + sizeof header);
        AppendBand(out, plan.air, plan.secamDK);
        AppendBand(out, plan.cable, plan.secamDK);
    }
    return out;
}

}  // namespace chantable
