// The plugin's capture elements against a device service on an emulated box
// in this process, loaded from the built plugin as any application does.
#include "testing/service_fixture.h"
#include "testing/xvfb_display.h"

#include "common/propsets.h"
#include "gst/hv3310src.h"
#include "gst/tests/field_frames.h"
#include "platform/com.h"
#include "service/stream_formats.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/video/video.h>
#include <gst/gst.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quil::svc::test {
namespace {

// Tests share the single pipeline member: Launch stores a pipeline in it, Pull reads from the
// appsink named "sink" inside it, and TearDown stops and releases whatever it still holds. A test
// that releases the pipeline itself must set the member to null, or TearDown would unref it a
// second time. In return, an ASSERT that leaves a test early needs no cleanup of its own for that
// pipeline.
class CaptureElementsTest : public ServiceTest {
protected:
    // GStreamer must be initialised before an element can be made or a launch line parsed. This
    // runs once for the suite, and a test outside the fixture has to call gst_init for itself.
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    void TearDown() override
    {
        // The element must be in the NULL state before its last reference goes, since GStreamer
        // does not dispose of a running one cleanly. It is also stopped ahead of the base
        // fixture's teardown, so the source closes its stream first.
        if (pipeline) {
            gst_element_set_state(pipeline, GST_STATE_NULL);
            gst_object_unref(pipeline);
        }
        ServiceTest::TearDown();
    }

    // The returned pointer is borrowed from the member. The old value is overwritten without being
    // released, so a test that launches in a loop has to stop, unref and null its pipeline before
    // the next call.
    GstElement* Launch(const std::string& description)
    {
        GError* error = nullptr;
        pipeline = gst_parse_launch(description.c_str(), &error);
        // The error is checked apart from the returned pointer because gst_parse_launch can return
        // a usable or partial pipeline and set an error as well. A non-null result alone does not
        // show that the line was parsed in full.
        EXPECT_EQ(error, nullptr) << (error ? error->message : "");
        if (error) g_error_free(error);
        return pipeline;
    }

    // The next buffers reaching the appsink "sink".
    std::vector<GstSample*> Pull(int count)
    {
        // The lookup returns a new reference, given back below once the samples are collected. The
        // samples belong to the caller, who must unref them.
        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        std::vector<GstSample*> samples;
        for (int i = 0; i < count; ++i) {
            // A null sample means ten seconds passed or the stream ended. The vector then comes
            // back short instead of the test hanging, so callers compare its size with the count
            // they asked for. The limit is per sample: Pull(3) may take nearly 30 seconds if the
            // frames come slowly.
            GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND);
            if (!s) break;
            samples.push_back(s);
        }
        gst_object_unref(sink);
        return samples;
    }

    // Null means there is nothing for TearDown to release.
    GstElement* pipeline = nullptr;
};

// The handler holds this object's address, so the object must outlive the stream it counts and
// stay where it is in memory. The count is atomic because it can be raised by the client's
// receiving code while the test polls it.
struct FrameLogCount {
    std::atomic<int> count{0};
    ServiceClient::StreamHandlers Handlers()
    {
        return {[this](FrameMsg&) { ++count; }, {}};
    }
};

// The compressed format's caps as the source offers them: the 640x480
// picture comes as one field per buffer.
std::string HjpgCaps(int width, int height)
{
    // The height alone picks the form: 320x240 gives "image/jpeg,width=320,height=240", while
    // height 480 adds the Interlaced feature and interlace-mode=alternate. The width and height
    // stay those of the picture, not of the 240-line field.
    const std::string size = ",width=" + std::to_string(width) + ",height=" + std::to_string(height);
    return height == 480 ? "image/jpeg(format:Interlaced)" + size + ",interlace-mode=alternate" : "image/jpeg" + size;
}

std::string RawCaps(const StreamFormat& f)
{
    // The table is indexed by the numeric value of FormatKind, so its order must match that enum,
    // and a new kind needs an entry here. Entry 0 is empty and would give caps with no format
    // name.
    static const char* names[] = {"", "I420", "YUY2", "RGB15", "BGR"};
    return "video/x-raw,format=" + std::string(names[static_cast<int>(f.kind)]) + ",width=" + std::to_string(f.width) +
           ",height=" + std::to_string(f.height);
}

TEST_F(CaptureElementsTest, EveryRawFormatArrivesAtItsSizeWithRisingTimestamps)
{
    for (std::size_t i = 0; i < kStreamFormats.size(); ++i) {
        const auto& f = kStreamFormats[i];
        // The compressed format has no fixed frame size to compare with and no name in RawCaps, so
        // this loop covers the raw formats alone.
        if (f.kind == FormatKind::Hjpg) continue;
        // With sync=false the appsink hands over buffers as they arrive instead of holding them
        // until their clock time, so the test does not depend on the sink's timing.
        ASSERT_TRUE(Launch("hv3310src name=src ! " + RawCaps(f) + " ! appsink name=sink sync=false"));
        ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        auto samples = Pull(3);
        ASSERT_EQ(samples.size(), 3u) << RawCaps(f);
        // The query goes to the source element itself, not to the pipeline, so the answer is the
        // source's own latency without what other elements add. It is asked after frames have
        // arrived, when the format and its frame rate are settled. One frame at 30 per second is
        // 33,333,333 ns.
        GstQuery* latency = gst_query_new_latency();
        GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        ASSERT_TRUE(gst_element_query(src, latency));
        gst_object_unref(src);
        gboolean live = FALSE;
        GstClockTime minimum = 0;
        gst_query_parse_latency(latency, &live, &minimum, nullptr);
        EXPECT_TRUE(live);
        EXPECT_EQ(minimum, GST_SECOND / 30);
        gst_query_unref(latency);
        // Starting at zero lets the first stamp pass whatever it is. The comparison accepts equal
        // neighbours, so the test requires that time does not go backwards, not that it moves on
        // between two buffers.
        GstClockTime last = 0;
        for (GstSample* s : samples) {
            int num = 0, den = 0;
            gst_structure_get_fraction(gst_caps_get_structure(gst_sample_get_caps(s), 0), "framerate", &num, &den);
            EXPECT_EQ(num, 30);
            EXPECT_EQ(den, 1);
            GstBuffer* b = gst_sample_get_buffer(s);
            EXPECT_EQ(GST_BUFFER_DURATION(b), GST_SECOND / 30);
            EXPECT_EQ(gst_buffer_get_size(b), RawFrameSize(f)) << RawCaps(f);
            // Every raw frame is received into a pooled buffer (RGB rows
            // turned as they arrive), never one allocated for it.
            EXPECT_TRUE(b->pool) << RawCaps(f) << ": a raw frame in a buffer allocated for it";
            EXPECT_TRUE(GST_BUFFER_PTS_IS_VALID(b));
            EXPECT_GE(GST_BUFFER_PTS(b), last);
            last = GST_BUFFER_PTS(b);
            gst_sample_unref(s);
        }
        // Releasing the pipeline here closes its stream before the next format is tried. While
        // this one was still open, the box would be busy in the old format and the next launch
        // would be refused.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

// The source's buffers hold the frames the service sent: bitmap rows turned
// top-down, the others as they are. A second client on the same stream sees
// the frames as sent; the buffer offset is the frame's sequence.
TEST_F(CaptureElementsTest, RawBuffersHoldTheSentFramesWithBitmapRowsTurned)
{
    // The three indexes cover both branches of the comparison: two bitmap formats whose rows are
    // turned, with different pixel sizes, and one planar format that must arrive byte for byte.
    for (std::uint32_t index : {23u, 14u, 8u}) {  // 640x480 RGB24, 320x240 RGB555, 640x480 I420
        const auto& f = kStreamFormats[index];
        const bool turned = f.kind == FormatKind::Rgb24 || f.kind == FormatKind::Rgb555;
        // For a turned format the stride is one row: 640x480 with 3 bytes a pixel is 921,600
        // bytes, divided by 480 gives 1,920. For I420 the stride is the whole frame, so the copy
        // loop below runs once and changes no order.
        const std::size_t size = RawFrameSize(f), stride = turned ? size / static_cast<std::size_t>(f.height) : size;
        std::mutex mutex;
        // Pairs of frame sequence and bytes, filled by the stream handler and read by the test,
        // hence the mutex. The limit of 60 keeps memory bounded, about 55 MB at 921,600 bytes a
        // frame, and leaves roughly two seconds of frames at 30 per second in which the pipeline's
        // samples must fall.
        std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> sent;
        ServiceClient::StreamHandlers handlers;
        handlers.onEnd = [](std::int32_t) {};
        handlers.onFrame = [&](FrameMsg& m) {
            std::lock_guard lock(mutex);
            if (sent.size() < 60) sent.emplace_back(m.sequence, m.data);
        };
        // The reference client opens the stream first. Its record therefore starts before the
        // pipeline's first buffer, and the pipeline joins a stream already running in the same
        // format.
        auto reference = Connect();
        ASSERT_EQ(reference->OpenStream(FirstDevice(), index, handlers), STATUS_SUCCESS);
        ASSERT_TRUE(Launch("hv3310src ! " + RawCaps(f) + " ! appsink name=sink sync=false"));
        ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        auto samples = Pull(4);
        ASSERT_EQ(samples.size(), 4u) << RawCaps(f);
        // Both receivers are stopped before the lock is taken for the comparison. The samples hold
        // their own references to the buffers, so they remain readable after the pipeline is in
        // NULL.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        reference->CloseStream();
        int compared = 0;
        std::lock_guard lock(mutex);
        for (GstSample* sample : samples) {
            GstBuffer* b = gst_sample_get_buffer(sample);
            for (const auto& [sequence, bytes] : sent) {
                // Frames are paired by sequence and not by position, because the two receivers
                // start at different moments and either may miss a frame. A sample without a
                // partner is passed over.
                if (sequence != GST_BUFFER_OFFSET(b)) continue;
                GstMapInfo map;
                ASSERT_TRUE(gst_buffer_map(b, &map, GST_MAP_READ));
                ASSERT_EQ(map.size, size);
                std::vector<std::uint8_t> expected(size);
                const std::size_t rows = size / stride;
                // A turned frame is compared with its rows reversed: with 480 rows, expected row 0
                // is sent row 479 and expected row 479 is sent row 0. An unturned frame has one
                // "row", the entire frame, copied from offset 0.
                for (std::size_t r = 0; r < rows; ++r)
                    std::memcpy(expected.data() + r * stride, bytes.data() + (turned ? rows - 1 - r : r) * stride,
                                stride);
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), map.data))
                    << RawCaps(f) << " frame " << sequence;
                gst_buffer_unmap(b, &map);
                ++compared;
            }
            gst_sample_unref(sample);
        }
        // Without this check the test would pass when the two receivers had no frame in common,
        // since the loop above would then have compared nothing.
        EXPECT_GT(compared, 0) << RawCaps(f) << ": no frame reached both";
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

TEST_F(CaptureElementsTest, HjpgDecodesAtTheCapsSizeIncludingTheDoubledField)
{
    struct Case {
        int w, h;
        const char* format;
        int bytesPerPixel;
    };
    // The two 640x480 cases start from a single field and the 320x240 one from a whole frame. BGRx
    // adds an output layout of four bytes a pixel, so that both row widths are tried on a doubled
    // field.
    for (auto [w, h, format, bpp] : {Case{640, 480, "RGB", 3}, Case{320, 240, "RGB", 3}, Case{640, 480, "BGRx", 4}}) {
        ASSERT_TRUE(Launch("hv3310src ! " + HjpgCaps(w, h) + " ! hjpgdec ! video/x-raw,format=" + format +
                           " ! appsink name=sink sync=false"));
        ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
        auto samples = Pull(2);
        ASSERT_EQ(samples.size(), 2u);
        for (GstSample* s : samples) {
            const GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(s), 0);
            EXPECT_STREQ(gst_structure_get_string(caps, "format"), format);
            // The doubled field is a whole frame.
            const char* mode = gst_structure_get_string(caps, "interlace-mode");
            // A missing interlace-mode counts as progressive, which is what GStreamer assumes when
            // the field is absent. The mode is printed only on failure, and by then it is known
            // not to be null.
            EXPECT_TRUE(!mode || std::string(mode) == "progressive") << mode;
            GstBuffer* b = gst_sample_get_buffer(s);
            GstMapInfo map;
            ASSERT_TRUE(gst_buffer_map(b, &map, GST_MAP_READ));
            const std::size_t row = static_cast<std::size_t>(w * bpp);
            // The buffer must have exactly the rows of the full picture with no padding: 640x480
            // RGB is 1,920 bytes times 480, or 921,600. A field decoded without doubling would
            // give half of that.
            ASSERT_EQ(map.size, row * h);
            std::size_t lit = 0;
            // Counts bytes brighter than 16. For a 921,600-byte picture more than 92,160 of them
            // are needed, so a black or nearly black frame fails even when its size is right.
            for (std::size_t k = 0; k < map.size; ++k) lit += map.data[k] > 16;
            EXPECT_GT(lit, map.size / 10);  // a picture, not black
            // Line pairs are expected just where the decoder made two lines from one. A 320x240
            // frame carries its own 240 lines, and neighbouring lines there may differ.
            if (h == 480) fieldtest::ExpectLinePairs(map.data, row, {50}, format);
            gst_buffer_unmap(b, &map);
            gst_sample_unref(s);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

// A box frame spoilt the ways a stream spoils one: its header's height
// zeroed, cut off inside its scan, or no JPEG at all.
std::vector<std::vector<std::uint8_t>> SpoiltFrames(const std::vector<std::uint8_t>& good)
{
    std::vector<std::uint8_t> noHeight = good;
    // Searches for the first FF C0 marker and zeroes the two height bytes that follow its length
    // and precision. The bound i + 6 keeps both writes inside the buffer. If there is no such
    // marker, the copy stays as it was.
    for (std::size_t i = 0; i + 6 < noHeight.size(); ++i)
        if (noHeight[i] == 0xFF && noHeight[i + 1] == 0xC0) {
            noHeight[i + 5] = 0;  // SOF0: length, precision, then the height
            noHeight[i + 6] = 0;
            break;
        }
    // The order is fixed: zero height, first half of the frame, then 200 bytes that do not begin
    // with a JPEG start marker. The number of entries matters to the caller, which expects one
    // drop for each and one more good frame than there are entries.
    return {noHeight, std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2),
            std::vector<std::uint8_t>(200, 0xEE)};
}

TEST_F(CaptureElementsTest, SpoiltFrameIsDroppedAndCountedAndTheNextDecodesInEveryLayout)
{
    struct Case {
        int w, h;
        const char* format;
    };
    for (auto [w, h, format] :
         {Case{320, 240, "RGB"}, Case{640, 480, "RGB"}, Case{320, 240, "BGRx"}, Case{640, 480, "BGRx"}}) {
        const std::string what = std::to_string(w) + "x" + std::to_string(h) + " " + format;
        ASSERT_TRUE(Launch("appsrc name=src format=time caps=" + HjpgCaps(w, h) +
                           " ! hjpgdec name=dec ! video/x-raw,format=" + format + " ! appsink name=sink sync=false"));
        ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE) << what;
        GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
        // Good, then each spoilt frame followed by a good one.
        const auto good = fieldtest::BoxHjpgFrame(w, h == 480 ? 240 : h, 4, 1);
        const auto spoilt = SpoiltFrames(good);
        // Holds pointers, not copies, so good and spoilt must stay unchanged while it is used.
        // With three spoilt frames the order is good, spoilt, good, spoilt, good, spoilt, good:
        // seven buffers, of which four should decode.
        std::vector<const std::vector<std::uint8_t>*> sequence{&good};
        for (const auto& s : spoilt) sequence.insert(sequence.end(), {&s, &good});
        for (std::size_t i = 0; i < sequence.size(); ++i) {
            GstBuffer* b = gst_buffer_new_memdup(sequence[i]->data(), sequence[i]->size());
            // The appsrc was set to format=time, so buffers need stamps in time. They are spaced
            // 40 ms apart, from 0 to 240 ms for the seven buffers, which keeps them in order
            // across the dropped ones.
            GST_BUFFER_PTS(b) = i * 40 * GST_MSECOND;
            GST_BUFFER_DURATION(b) = 40 * GST_MSECOND;
            // The push takes ownership of the buffer, so there is no unref here, even on failure.
            ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(src), b), GST_FLOW_OK) << what;
        }
        gst_app_src_end_of_stream(GST_APP_SRC(src));
        gst_object_unref(src);

        GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
        std::size_t decoded = 0;
        // Runs until the appsink returns null, which happens both at the end of the stream and
        // after ten seconds without a sample. The check for end of stream after the loop tells the
        // two apart.
        while (GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 10 * GST_SECOND)) {
            ++decoded;
            gst_sample_unref(sample);
        }
        EXPECT_TRUE(gst_app_sink_is_eos(GST_APP_SINK(sink))) << what << ": the stream never ended";
        gst_object_unref(sink);
        EXPECT_EQ(decoded, 1 + spoilt.size()) << what << ": a good frame after a spoilt one was lost";

        // Each drop is told on the bus as decoders tell it, and none is an error.
        GstBus* bus = gst_element_get_bus(pipeline);
        guint64 dropped = 0;
        // The pop does not wait. That is enough here, because the end of stream has already
        // travelled through the decoder behind the last frame, so its drop messages were posted
        // before. Messages of other types are discarded on the way.
        while (GstMessage* m =
                   gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_QOS | GST_MESSAGE_ERROR))) {
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) {
                GError* error = nullptr;
                gst_message_parse_error(m, &error, nullptr);
                ADD_FAILURE() << what << ": " << error->message;
                g_error_free(error);
            } else if (g_str_equal(GST_OBJECT_NAME(GST_MESSAGE_SRC(m)), "dec")) {
                // The figures in a QoS message are running totals, not one per message, so the
                // largest is kept instead of a sum. Adding totals of 1, 2 and 3 would give 6 for
                // three drops. Messages from other elements, such as a sink reporting its own
                // drops, are left out by the name test.
                GstFormat unit;
                guint64 processed = 0, lost = 0;
                gst_message_parse_qos_stats(m, &unit, &processed, &lost);
                dropped = std::max(dropped, lost);
            }
            gst_message_unref(m);
        }
        gst_object_unref(bus);
        EXPECT_EQ(dropped, spoilt.size()) << what;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

TEST_F(CaptureElementsTest, SourceYieldsItsCaptureFilterBeforeAndWhileStreaming)
{
    // The element is put in no pipeline and stays in its initial state, so this checks that the
    // filter can be used before a stream exists.
    GstElement* src = gst_element_factory_make("hv3310src", nullptr);
    ASSERT_TRUE(src);
    IBaseFilter* filter = Hv3310SrcCaptureFilter(src);
    ASSERT_TRUE(filter);
    EXPECT_EQ(Hv3310SrcCaptureFilter(src), filter);  // the element's own, not a new one each time
    // QueryInterface hands out a counted reference that must be released, unlike the filter
    // pointer, which the element owns. The release comes before the element goes, while the filter
    // behind the interface still exists.
    void* object = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IKsPropertySet, &object), S_OK);
    auto* props = static_cast<IKsPropertySet*>(object);
    HV3310_REG_REQUEST r;
    r.reg = 30;
    r.value = 0x0BEE;
    EXPECT_EQ(props->Set(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE, nullptr, 0, &r, sizeof r), S_OK);
    // Reads the register from the emulated box itself, so the write is shown to have gone the
    // whole way through the service, not merely to have been accepted by the filter.
    EXPECT_EQ(source->Box().Register(30), 0x0BEE);
    props->Release();
    gst_object_unref(src);
}

// The picture follows the box's picture controls: a brightness set through
// the source's property set brightens the decoded frames.
TEST_F(CaptureElementsTest, FramesFollowABrightnessChange)
{
    // With max-buffers=2 and drop=true the appsink throws away its oldest frames. A pull then
    // returns a recent picture, and a brightness change shows after a few pulls instead of behind
    // a backlog of old frames.
    ASSERT_TRUE(Launch("hv3310src name=src ! " + HjpgCaps(320, 240) +
                       " ! hjpgdec ! video/x-raw,format=RGB ! appsink name=sink sync=false max-buffers=2 drop=true"));
    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    // The reference to the source can be dropped straight after this, because the pipeline keeps
    // the element alive and the element keeps the filter. The filter must not be used once the
    // pipeline has gone.
    IBaseFilter* filter = Hv3310SrcCaptureFilter(src);
    gst_object_unref(src);
    ASSERT_TRUE(filter);
    void* object = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IKsPropertySet, &object), S_OK);
    auto* props = static_cast<IKsPropertySet*>(object);
    // The record carries both the property's identity and the value to set, so the same memory is
    // passed as the instance data and as the property data. The manual flag asks for the given
    // value instead of automatic control.
    const auto setBrightness = [&](std::int32_t value) {
        KSPROPERTY_VIDEOPROCAMP_S record;
        record.Property.Set = PROPSETID_VIDCAP_VIDEOPROCAMP;
        record.Property.Id = KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS;
        record.Property.Flags = KSPROPERTY_TYPE_SET;
        record.Value = value;
        record.Flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
        return props->Set(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, &record, sizeof record,
                          &record, sizeof record);
    };
    // The mean of every byte of the picture.
    const auto meanLevel = [&] {
        // Returns -1 when no frame came or it could not be mapped. A real mean lies between 0 and
        // 255, so the callers can tell a failure from a black picture, whose mean is 0.
        auto samples = Pull(1);
        if (samples.empty()) return -1.0;
        GstMapInfo map;
        double sum = 0;
        std::size_t size = 0;
        if (gst_buffer_map(gst_sample_get_buffer(samples[0]), &map, GST_MAP_READ)) {
            for (std::size_t k = 0; k < map.size; ++k) sum += map.data[k];
            size = map.size;
            gst_buffer_unmap(gst_sample_get_buffer(samples[0]), &map);
        }
        gst_sample_unref(samples[0]);
        return size ? sum / static_cast<double>(size) : -1.0;
    };
    // Sets a known level before the stream starts, so that the first picture measured is the
    // baseline for both later comparisons and does not depend on what the box held before.
    ASSERT_EQ(setBrightness(128), S_OK);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    const double plain = meanLevel();
    ASSERT_GT(plain, 0);
    ASSERT_EQ(setBrightness(255), S_OK);
    // Frames already on their way still show the old picture.
    double bright = plain;
    // Takes up to 30 frames, about one second's worth, and stops at the first that is at least 40
    // levels brighter. A failed measurement of -1 keeps the loop going, so one lost frame does not
    // decide the result.
    for (int i = 0; i < 30 && bright < plain + 40; ++i) bright = meanLevel();
    EXPECT_GT(bright, plain + 40) << "plain " << plain;
    ASSERT_EQ(setBrightness(128), S_OK);
    double back = bright;
    // Waits in the same way for the picture to come back within 5 levels of the baseline. Here a
    // failed measurement of -1 ends the loop, and the check below then fails on it.
    for (int i = 0; i < 30 && back > plain + 5; ++i) back = meanLevel();
    EXPECT_NEAR(back, plain, 5);
    props->Release();
}

// Only a decoder that line-doubles takes the 640x480 format's fields; the
// stock JPEG decoder keeps the whole frames of the other sizes.
TEST_F(CaptureElementsTest, FieldCapsLinkOnlyToADecoderThatDoublesTheField)
{
    struct Case {
        const char* name;
        std::string caps;
        const char* decoder;
        int width, height;  // of the decoded frames; 0: refused
    };
    // Two rows try the field with a decoder that must not take it: once under its true caps, and
    // once under plain image/jpeg caps that would pass it off as a whole frame. The others must
    // link and give the full picture size.
    const Case cases[] = {
        {"field to jpegdec", HjpgCaps(640, 480), "jpegdec", 0, 0},
        {"field claimed as a whole frame", "image/jpeg,width=640,height=480", "jpegdec", 0, 0},
        {"field to decodebin", HjpgCaps(640, 480), "decodebin", 640, 480},
        {"field to hjpgdec", HjpgCaps(640, 480), "hjpgdec", 640, 480},
        {"whole frame to jpegdec", HjpgCaps(320, 240), "jpegdec", 320, 240},
    };
    for (const Case& c : cases) {
        const std::string description = "hv3310src ! " + c.caps + " ! " + c.decoder +
                                        " ! videoconvert ! video/x-raw,format=RGB ! appsink name=sink sync=false";
        if (c.width == 0) {
            // A refusal shows while the line is parsed, as a link error, so no stream is started.
            // The parser may still return the part it built. That part is kept in a local pointer
            // and released here, because Launch would report the expected error as a failure.
            GError* error = nullptr;
            GstElement* refused = gst_parse_launch(description.c_str(), &error);
            EXPECT_TRUE(g_error_matches(error, GST_PARSE_ERROR, GST_PARSE_ERROR_LINK)) << c.name;
            if (error) g_error_free(error);
            if (refused) gst_object_unref(refused);
            continue;
        }
        ASSERT_TRUE(Launch(description)) << c.name;
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        auto samples = Pull(2);
        EXPECT_EQ(samples.size(), 2u) << c.name;
        for (GstSample* s : samples) {
            GstVideoInfo info;
            ASSERT_TRUE(gst_video_info_from_caps(&info, gst_sample_get_caps(s)));
            EXPECT_EQ(GST_VIDEO_INFO_WIDTH(&info), c.width) << c.name;
            EXPECT_EQ(GST_VIDEO_INFO_HEIGHT(&info), c.height) << c.name;
            // The size is compared with what the caps imply, so the decoded frame must be
            // complete: 921,600 bytes for 640x480 RGB. Right numbers in the caps over a
            // half-filled buffer would not pass.
            EXPECT_EQ(gst_buffer_get_size(gst_sample_get_buffer(s)), GST_VIDEO_INFO_SIZE(&info)) << c.name;
            gst_sample_unref(s);
        }
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

// What reaches an element's sink pad, copied on the streaming thread.
struct SeenBuffers {
    // The probe writes on the streaming thread while the test runs on its own, so the list is
    // guarded. Bytes are copied because the mapping ends before the callback returns and the
    // buffer then moves on downstream.
    std::mutex mutex;
    std::vector<std::pair<GstClockTime, std::vector<std::uint8_t>>> buffers;

    static GstPadProbeReturn Record(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        auto* seen = static_cast<SeenBuffers*>(data);
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        GstMapInfo map;
        if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            std::lock_guard lock(seen->mutex);
            seen->buffers.emplace_back(GST_BUFFER_PTS(buffer),
                                       std::vector<std::uint8_t>(map.data, map.data + map.size));
            gst_buffer_unmap(buffer, &map);
        }
        // OK lets the buffer continue to the element, so watching does not change the stream. A
        // buffer that cannot be mapped is passed on too, but leaves no entry in the list.
        return GST_PAD_PROBE_OK;
    }
};

TEST_F(CaptureElementsTest, FieldPairWritesEachFieldTwiceAsAWholeFrameAndTakesOnlyFields)
{
    // Whole frames and raw pictures have no field to pair.
    for (const std::string& caps : {HjpgCaps(320, 240), std::string("image/jpeg,width=640,height=480"),
                                    std::string("video/x-raw,format=BGR,width=640,height=480")}) {
        GError* error = nullptr;
        GstElement* refused = gst_parse_launch(("hv3310src ! " + caps + " ! hjpgfieldpair ! fakesink").c_str(), &error);
        EXPECT_TRUE(g_error_matches(error, GST_PARSE_ERROR, GST_PARSE_ERROR_LINK)) << caps;
        if (error) g_error_free(error);
        if (refused) gst_object_unref(refused);
    }

    ASSERT_TRUE(
        Launch("hv3310src ! " + HjpgCaps(640, 480) + " ! hjpgfieldpair name=pair ! appsink name=sink sync=false"));
    SeenBuffers fields;
    GstElement* pair = gst_bin_get_by_name(GST_BIN(pipeline), "pair");
    GstPad* pairIn = gst_element_get_static_pad(pair, "sink");
    // The probe is added before the pipeline starts, so it sees the first field. The comparison
    // below relies on this when it matches field i with output frame i.
    gst_pad_add_probe(pairIn, GST_PAD_PROBE_TYPE_BUFFER, SeenBuffers::Record, &fields, nullptr);
    gst_object_unref(pairIn);
    gst_object_unref(pair);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    auto samples = Pull(3);
    ASSERT_EQ(samples.size(), 3u);
    // Going to NULL stops the streaming thread, after which nothing appends to the list. From here
    // it can be read without taking its mutex, while the pulled samples keep their buffers.
    gst_element_set_state(pipeline, GST_STATE_NULL);

    GstStructure* caps = gst_caps_get_structure(gst_sample_get_caps(samples[0]), 0);
    EXPECT_TRUE(gst_structure_has_name(caps, "image/jpeg"));
    EXPECT_TRUE(gst_caps_features_is_equal(gst_caps_get_features(gst_sample_get_caps(samples[0]), 0),
                                           GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY));
    int width = 0, height = 0;
    EXPECT_TRUE(gst_structure_get_int(caps, "width", &width) && gst_structure_get_int(caps, "height", &height));
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    EXPECT_STREQ(gst_structure_get_string(caps, "interlace-mode"), "interleaved");
    // More fields than samples is normal, since the stream runs on after the third pull. Fewer
    // would mean that an output frame came from no recorded input, and the indexing below would
    // run past the end.
    ASSERT_GE(fields.buffers.size(), samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        GstBuffer* frame = gst_sample_get_buffer(samples[i]);
        const auto& [time, field] = fields.buffers[i];
        // The expected frame is the field's complete bytes followed by the same bytes again, so a
        // field of N bytes becomes a buffer of 2N. The whole image is repeated, headers included,
        // and nothing is encoded anew.
        std::vector<std::uint8_t> twice = field;
        twice.insert(twice.end(), field.begin(), field.end());
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(frame, &map, GST_MAP_READ));
        EXPECT_TRUE(std::vector<std::uint8_t>(map.data, map.data + map.size) == twice) << "frame " << i;
        gst_buffer_unmap(frame, &map);
        EXPECT_EQ(GST_BUFFER_PTS(frame), time) << "frame " << i;
        // The flag marks a buffer that holds one field. Carried over from the input, it would make
        // downstream elements treat the finished pair as a single field.
        EXPECT_FALSE(GST_BUFFER_FLAG_IS_SET(frame, GST_VIDEO_BUFFER_FLAG_ONEFIELD)) << "frame " << i;
        gst_sample_unref(samples[i]);
    }
}

TEST_F(CaptureElementsTest, MissingBoxFailsTheStartWithNotFound)
{
    // The box leaves before the element starts, so the lookup at start fails and the change to
    // PAUSED reports it at once. The bus message then gives the reason, which the return value
    // cannot.
    source->Box().Unplug();
    ASSERT_TRUE(Launch("hv3310src ! fakesink"));
    EXPECT_EQ(gst_element_set_state(pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_ERROR);
    ASSERT_TRUE(m) << "no error within 10 s";
    GError* error = nullptr;
    gst_message_parse_error(m, &error, nullptr);
    EXPECT_TRUE(g_error_matches(error, GST_RESOURCE_ERROR, GST_RESOURCE_ERROR_NOT_FOUND)) << error->message;
    g_error_free(error);
    gst_message_unref(m);
    gst_object_unref(bus);
}

// What the source's debug category records, message by message.
struct SourceLog {
    // Log functions run on whichever thread writes the message, here the test's and the streaming
    // one, so additions and searches both take the mutex.
    std::mutex mutex;
    std::vector<std::string> lines;

    static void Collect(GstDebugCategory* category, GstDebugLevel, const gchar*, const gchar*, gint, GObject*,
                        GstDebugMessage* message, gpointer data)
    {
        // GStreamer calls a log function for messages of other categories too. Without this test,
        // words such as "open" or "found" from another element could satisfy the checks.
        if (std::string(gst_debug_category_get_name(category)) != "hv3310src") return;
        auto* self = static_cast<SourceLog*>(data);
        std::lock_guard lock(self->mutex);
        self->lines.emplace_back(gst_debug_message_get(message));
    }
    bool Has(const std::string& words)
    {
        std::lock_guard lock(mutex);
        for (const auto& line : lines)
            if (line.find(words) != std::string::npos) return true;
        return false;
    }
};

TEST_F(CaptureElementsTest, DebugLogFollowsTheStreamsLife)
{
    SourceLog log;
    // The log is a local object known to GStreamer by its address, so the function must be removed
    // before this test returns.
    gst_debug_add_log_function(SourceLog::Collect, &log, nullptr);
    gst_debug_set_threshold_for_name("hv3310src", GST_LEVEL_DEBUG);
    ASSERT_TRUE(Launch("hv3310src ! appsink name=sink sync=false"));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    auto samples = Pull(1);
    ASSERT_EQ(samples.size(), 1u);
    gst_sample_unref(samples[0]);
    // The pipeline is stopped while the log function is still in place, because the message about
    // the stream's close is written on the way to NULL. Removing the function first would lose the
    // last of the four steps.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_debug_remove_log_function(SourceLog::Collect);
    gst_debug_unset_threshold_for_name("hv3310src");
    for (const char* step : {"found", "negotiated", "open", "closed"}) EXPECT_TRUE(log.Has(step)) << step;
}

TEST_F(CaptureElementsTest, UnplugMidStreamIsAnErrorOnTheBus)
{
    // The source ends the stream before it posts the error; an appsink
    // holding frames nobody pulls would keep that end, and the error, until
    // they were pulled.
    ASSERT_TRUE(Launch("hv3310src ! appsink name=sink sync=false wait-on-eos=false"));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    auto samples = Pull(1);
    ASSERT_EQ(samples.size(), 1u);
    gst_sample_unref(samples[0]);
    source->Box().Unplug();
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_ERROR);
    EXPECT_TRUE(m);
    if (m) gst_message_unref(m);
    gst_object_unref(bus);
}

// The error a pipeline's bus carries, or nullopt after the deadline.
std::optional<std::string> BusError(GstElement* pipeline, GstClockTime deadline)
{
    // Popping with a filter throws away other messages queued ahead of the error, and removes the
    // error itself, so repeated calls walk through the errors in the order they were posted. With
    // a deadline of 0 the call looks just at what is already queued.
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* m = gst_bus_timed_pop_filtered(bus, deadline, GST_MESSAGE_ERROR);
    gst_object_unref(bus);
    if (!m) return std::nullopt;
    GError* error = nullptr;
    gst_message_parse_error(m, &error, nullptr);
    // The text is copied before the GError that owns it is freed.
    std::string text = error->message;
    g_error_free(error);
    gst_message_unref(m);
    return text;
}

TEST_F(CaptureElementsTest, PipelinesShareTheRunningFormatAndAnotherFormatHearsWhyNot)
{
    const std::string running = "hv3310src ! image/jpeg,width=320,height=240 ! appsink name=sink sync=false";
    // The two running pipelines are kept outside the fixture, because its member holds one at a
    // time. The member is lent to each in turn so that Pull can find its sink, and is cleared
    // before Launch stores the third.
    GstElement* pipelines[2] = {};
    for (auto*& p : pipelines) {
        p = gst_parse_launch(running.c_str(), nullptr);
        ASSERT_TRUE(p);
        ASSERT_NE(gst_element_set_state(p, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    }
    for (auto* p : pipelines) {
        pipeline = p;
        auto samples = Pull(2);
        EXPECT_EQ(samples.size(), 2u) << "a pipeline on the running format gets no frames";
        for (GstSample* sample : samples) gst_sample_unref(sample);
    }
    pipeline = nullptr;

    ASSERT_TRUE(Launch("hv3310src ! video/x-raw,format=I420,width=320,height=240 ! fakesink"));
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    auto error = BusError(pipeline, 10 * GST_SECOND);
    ASSERT_TRUE(error) << "the refused pipeline posted no error";
    // The text must give both the cause and the format in use, so a user learns what could be
    // joined. Both running pipelines are still streaming at this point, which is what keeps the
    // box busy.
    EXPECT_NE(error->find("busy"), std::string::npos) << *error;
    EXPECT_NE(error->find("320x240 HJPG"), std::string::npos) << *error;

    for (auto* p : pipelines) {
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
    }
}

// The caps of a sample's stream, as text.
std::string SampleCaps(GstSample* sample)
{
    gchar* text = gst_caps_to_string(gst_sample_get_caps(sample));
    std::string caps = text;
    g_free(text);
    return caps;
}

// A program that lets the caps be negotiated (a webcam viewer) joins the
// box's running stream in its format, whichever that is; the device
// provider lists the box in that format alone while it runs.
TEST_F(CaptureElementsTest, NegotiatingPipelineJoinsTheRunningFormatAndTheMonitorOffersOnlyIt)
{
    // Not the format a free box would be opened in: negotiation must follow
    // the running stream, not happen to match it.
    const std::string first =
        "hv3310src name=src ! video/x-raw,format=YUY2,width=176,height=144 ! appsink name=sink sync=false";
    GstElement* running = gst_parse_launch(first.c_str(), nullptr);
    ASSERT_TRUE(running);
    ASSERT_NE(gst_element_set_state(running, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // The member and the local pointer name the same pipeline, with one reference between them.
    // Whichever way the test ends, it must be held by the member once at the most, for TearDown to
    // release.
    pipeline = running;
    auto firstSamples = Pull(1);
    ASSERT_EQ(firstSamples.size(), 1u) << "the first pipeline gets no frames";
    const std::string runningCaps = SampleCaps(firstSamples[0]);
    gst_sample_unref(firstSamples[0]);

    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    ASSERT_TRUE(gst_device_monitor_start(monitor));
    // The list holds a reference to each device. The matching one is given a further reference in
    // the loop, so it outlives the freeing of the list and the monitor; the first match is kept if
    // there are several.
    GList* devices = gst_device_monitor_get_devices(monitor);
    GstDevice* box = nullptr;
    for (GList* l = devices; l; l = l->next)
        if (!box && gst_device_has_classes(GST_DEVICE(l->data), "Video/Source")) {
            gchar* name = gst_device_get_display_name(GST_DEVICE(l->data));
            if (std::string(name) == "QuilTV USB Capture") box = GST_DEVICE(gst_object_ref(l->data));
            g_free(name);
        }
    g_list_free_full(devices, gst_object_unref);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
    ASSERT_TRUE(box);
    GstCaps* offered = gst_device_get_caps(box);
    gst_object_unref(box);
    ASSERT_TRUE(offered);
    gchar* offeredText = gst_caps_to_string(offered);
    // Caps hold one structure per format, so a size of 1 means that a single format is offered.
    // The next check makes sure it is the running one.
    EXPECT_EQ(gst_caps_get_size(offered), 1u) << offeredText;
    EXPECT_STREQ(gst_structure_get_string(gst_caps_get_structure(offered, 0), "format"), "YUY2") << offeredText;
    g_free(offeredText);
    gst_caps_unref(offered);

    // The second asks for nothing in particular.
    pipeline = nullptr;
    ASSERT_TRUE(Launch("hv3310src ! appsink name=sink sync=false"));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    auto joined = Pull(3);
    ASSERT_EQ(joined.size(), 3u) << "the negotiating pipeline gets no frames (" << BusError(pipeline, 0).value_or("")
                                 << ")";
    // The second pipeline named no format, so equal caps show that negotiation followed the
    // running stream. The client count then shows two separate streams open at the service.
    EXPECT_EQ(SampleCaps(joined[0]), runningCaps);
    for (GstSample* sample : joined) gst_sample_unref(sample);
    EXPECT_EQ(server->StreamClientCount(), 2u);

    // Ownership is swapped: the second pipeline moves to a local pointer and is released by hand
    // below, while the first returns to the member, for Pull now and for TearDown later.
    GstElement* second = pipeline;
    pipeline = running;
    auto still = Pull(3);
    EXPECT_EQ(still.size(), 3u) << "the first pipeline stopped getting frames";
    for (GstSample* sample : still) gst_sample_unref(sample);
    gst_element_set_state(second, GST_STATE_NULL);
    gst_object_unref(second);

    // Alone again, the first pipeline's own stream does not narrow what a
    // renegotiation may choose, and a free box offers every format.
    GstElement* src = gst_bin_get_by_name(GST_BIN(running), "src");
    ASSERT_TRUE(src);
    GstPad* pad = gst_element_get_static_pad(src, "src");
    // The service may learn of the second pipeline's close a little later than the test does.
    // Asking for caps before the count is down to 1 could still find the box streaming for another
    // program and get one format back.
    ASSERT_TRUE(WaitFor([&] { return server->StreamClientCount() == 1; }));
    GstCaps* alone = gst_pad_query_caps(pad, nullptr);
    // The source itself is still streaming here, so this tells its own stream from another
    // program's: only the latter narrows the choice.
    EXPECT_EQ(gst_caps_get_size(alone), quil::svc::kStreamFormats.size());
    gst_caps_unref(alone);
    gst_object_unref(pad);
    gst_object_unref(src);
}

// The formats a changed device offers, from the monitor's next change.
std::optional<guint> ChangedDeviceFormats(GstBus* bus)
{
    // The filter takes every extended message (additions too): the change
    // is picked out by its type.
    GstMessage* m = nullptr;
    // Each unwanted message is released and the wait starts again with a fresh ten seconds. The
    // loop ends with a change message or with null, and null becomes nullopt, which equals no
    // expected count and so fails the caller's check.
    while ((m = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_DEVICE_CHANGED)) &&
           GST_MESSAGE_TYPE(m) != GST_MESSAGE_DEVICE_CHANGED)
        gst_message_unref(m);
    if (!m) return std::nullopt;
    GstDevice* device = nullptr;
    gst_message_parse_device_changed(m, &device, nullptr);
    GstCaps* caps = gst_device_get_caps(device);
    const guint count = gst_caps_get_size(caps);
    gst_caps_unref(caps);
    gst_object_unref(device);
    gst_message_unref(m);
    return count;
}

// A monitor that runs while a program starts or stops streaming sees the box
// change to what a new program may open.
TEST_F(CaptureElementsTest, RunningMonitorSeesTheBoxOfferOnlyTheRunningFormatAndEveryOneAfter)
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    // The monitor is started before the stream opens, so what it reports is the change itself and
    // not a first listing made while the box was already busy.
    ASSERT_TRUE(gst_device_monitor_start(monitor));
    GstBus* bus = gst_device_monitor_get_bus(monitor);

    FrameLogCount log;
    auto client = Connect();
    // The two changes are read in order: opening the stream must leave 1 format, closing it must
    // bring back the full number. Reading the first before the close keeps them from being
    // confused.
    ASSERT_EQ(client->OpenStream(FirstDevice(), 11, log.Handlers()), STATUS_SUCCESS);  // YUY2 176x144
    EXPECT_EQ(ChangedDeviceFormats(bus), 1u) << "the streaming box was not listed again";
    client->CloseStream();
    EXPECT_EQ(ChangedDeviceFormats(bus), quil::svc::kStreamFormats.size()) << "the free box was not listed again";

    gst_object_unref(bus);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
}

// A pipeline that cannot open hears the one cause, said once, ending in one
// period.
TEST_F(CaptureElementsTest, RefusedPipelineHearsWhyInOneSentence)
{
    struct Case {
        const char* name;
        int others;             // clients already on the running format
        std::uint32_t running;  // their format
        const char* caps;       // what the refused pipeline insists on
        const char* expected;
    };
    const Case cases[] = {
        {"another format", 1, 0, "video/x-raw,format=I420,width=320,height=240",
         "The box is busy: another program streams it as 320x240 HJPG."},
        {"the 17th program", 16, 0, "image/jpeg,width=320,height=240",
         "The box is busy: it streams to 16 programs already; close one and try again."},
    };
    for (const Case& c : cases) {
        // Sized once and not grown afterwards, because the handlers point at its elements. It is
        // declared before the clients, so the clients are destroyed first and no handler is left
        // pointing at a counter that has gone.
        std::vector<FrameLogCount> logs(static_cast<std::size_t>(c.others));
        std::vector<std::shared_ptr<ServiceClient>> clients;
        for (auto& log : logs) {
            clients.push_back(Connect());
            ASSERT_EQ(clients.back()->OpenStream(FirstDevice(), c.running, log.Handlers()), STATUS_SUCCESS) << c.name;
        }
        ASSERT_TRUE(Launch(std::string("hv3310src ! ") + c.caps + " ! fakesink")) << c.name;
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        // The first error must be the full sentence, compared exactly. After it, the loop below
        // reads on until the streaming thread's general failure message or ten quiet seconds, and
        // fails if the same sentence turns up again.
        auto error = BusError(pipeline, 10 * GST_SECOND);
        ASSERT_TRUE(error) << c.name << ": no error";
        EXPECT_EQ(*error, c.expected) << c.name;
        // The streaming thread ends with its own failure; the cause is not
        // said again before it.
        for (auto next = BusError(pipeline, 10 * GST_SECOND); next && *next != "Internal data stream error.";
             next = BusError(pipeline, 10 * GST_SECOND))
            EXPECT_NE(*next, c.expected) << c.name << ": said twice";
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        pipeline = nullptr;
    }
}

// The README's line and its 640x480 form, under gst-launch-1.0 as a user
// runs them: the source's latency leaves the sinks their processing time,
// so nothing asks for queues.
TEST_F(CaptureElementsTest, PlainLaunchLinesRunWithoutAWarning)
{
#if defined(__SANITIZE_ADDRESS__)
    // The stock gst-launch-1.0 is not instrumented and aborts on loading the
    // sanitizer build's plugin; the normal build runs these lines.
    GTEST_SKIP() << "gst-launch-1.0 cannot load an instrumented plugin";
#endif
    // Gives ximagesink a display to open on a machine without a screen. It is declared first so
    // that it lasts while the launch lines run.
    quil::test::XvfbDisplay display;
    ASSERT_FALSE(display.Name().empty()) << display.Error();
    // At 30 frames a second, 45 buffers are about a second and a half, after which the source ends
    // the stream and gst-launch-1.0 exits by itself. The caps with parentheses are quoted because
    // the line goes through a shell.
    const char* const lines[] = {
        "hv3310src num-buffers=45 ! decodebin ! videoconvert ! fakesink sync=true",
        "hv3310src num-buffers=45 ! decodebin ! videoconvert ! ximagesink",
        "hv3310src num-buffers=45 ! 'image/jpeg(format:Interlaced),width=640,height=480' ! decodebin ! "
        "videoconvert ! ximagesink",
        "hv3310src num-buffers=45 ! image/jpeg,width=352,height=288 ! decodebin ! videoconvert ! ximagesink",
        "hv3310src num-buffers=45 ! image/jpeg,width=176,height=144 ! decodebin ! videoconvert ! ximagesink",
    };
    for (const char* line : lines) {
        // Errors and warnings go to standard error, which popen does not capture, so the two
        // outputs are joined. Otherwise the searches for warnings below could not find one.
        const std::string command = "DISPLAY=" + display.Name() + " gst-launch-1.0 -e " + std::string(line) + " 2>&1";
        FILE* out = ::popen(command.c_str(), "r");
        ASSERT_TRUE(out);
        std::string text;
        char chunk[4096];
        while (std::size_t n = std::fread(chunk, 1, sizeof chunk, out)) text.append(chunk, n);
        // The output has been read to its end before this waits for the process. Waiting first
        // could block for good if the process filled the pipe.
        const int status = ::pclose(out);
        EXPECT_EQ(status, 0) << line << "\n" << text;
        EXPECT_EQ(text.find("WARNING"), std::string::npos) << line << "\n" << text;
        EXPECT_EQ(text.find("please add queues"), std::string::npos) << line << "\n" << text;
        // A zero exit status and no warning would not prove that frames flowed to the sink. The
        // end-of-stream line shows that the run reached its 45 buffers.
        EXPECT_NE(text.find("Got EOS from element"), std::string::npos) << line << "\n" << text;
    }
}

TEST_F(CaptureElementsTest, SourceTurnedDeafHearsNothingTillTurnedBackWhileOthersStream)
{
    ASSERT_TRUE(Launch("hv3310src name=src deliver-frames=false ! image/jpeg,width=320,height=240 ! "
                       "appsink name=sink sync=false"));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // The stream must be open before the other client joins. This shows that a source which takes
    // no frames still opens its stream and counts as a client of the service.
    ASSERT_TRUE(WaitFor([&] { return server->StreamClientCount() == 1; })) << "the stream did not open";

    // Another client of the same stream shows the box streaming meanwhile.
    FrameLogCount other;
    auto client = Connect();
    auto format = FindStreamFormat(FormatKind::Hjpg, 320, 240);
    ASSERT_TRUE(format);
    ASSERT_EQ(client->OpenStream(FirstDevice(), static_cast<std::uint32_t>(*format), other.Handlers()), STATUS_SUCCESS);
    // Fifteen frames, half a second of the stream, reach the other client first. Silence at the
    // source then means that frames were held back, not that the box had none to give.
    ASSERT_TRUE(WaitFor([&] { return other.count >= 15; }));
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    int heard = 0;
    // A timeout of zero takes what is already queued and does not wait, so the count covers the
    // silent period and stops there.
    while (GstSample* early = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 0)) {
        gst_sample_unref(early);
        ++heard;
    }
    gst_object_unref(sink);
    // At most what came between the stream's opening and the stop.
    EXPECT_LE(heard, 2) << "frames reached the element after it asked for none";

    GstElement* src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    g_object_set(src, "deliver-frames", TRUE, nullptr);
    auto samples = Pull(3);
    EXPECT_EQ(samples.size(), 3u) << "delivery did not resume";
    for (GstSample* sample : samples) gst_sample_unref(sample);
    guint64 dropped = 0;
    g_object_get(src, "dropped-frames", &dropped, nullptr);
    // At least fifteen frames passed the source by while it was deaf. If those counted as dropped,
    // the figure would be well over the limit; the small allowance is for real losses after
    // delivery resumes.
    EXPECT_LT(dropped, 5u) << "frames held back were counted as lost";
    gst_object_unref(src);
    client->CloseStream();
}

// ffprobe's count of the video frames an AVI's header declares, and of
// those it reads; -1 when it cannot open the file.
std::pair<int, int> AviFrames(const std::filesystem::path& file)
{
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_frames,nb_read_frames -of csv=p=0 '" +
                                file.string() + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, -1};
    int declared = -1, read = -1;
    // Both numbers must be read for the result to count, as in "57,57". If ffprobe prints nothing
    // or a word in place of a number, both become -1, so a half-read line is not mistaken for a
    // count.
    if (std::fscanf(pipe, "%d,%d", &declared, &read) != 2) declared = read = -1;
    ::pclose(pipe);
    return {declared, read};
}

TEST_F(CaptureElementsTest, ServiceEndingMidRecordingNamesItAndLeavesAReadableFile)
{
    const auto file = folders.Root() / "cut.avi";
    ASSERT_TRUE(Launch("hv3310src ! image/jpeg,width=320,height=240 ! avimux ! filesink location=" + file.string()));
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // A failed size query returns the largest possible number, which is over 40,000, so the error
    // code has to be checked as well. The size threshold makes sure that frames, not just a
    // header, are in the file before the service is stopped.
    ASSERT_TRUE(WaitFor([&] {
        std::error_code ec;
        return std::filesystem::file_size(file, ec) > 40000 && !ec;
    })) << "nothing recorded";

    // The file as it stands the moment the error is posted: an application
    // that stops the pipeline at once keeps just that.
    struct AtError {
        std::filesystem::path file;
        std::pair<int, int> frames{-1, -1};
        bool seen = false;
    } atError{file};
    GstBus* bus = gst_element_get_bus(pipeline);
    // A sync handler runs on the thread that posts the message, before the message is queued. The
    // posting thread waits while ffprobe reads, so the file is judged as it was at the first
    // error. PASS then leaves the message on the bus for BusError below.
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* m, gpointer data) {
            auto* at = static_cast<AtError*>(data);
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR && !at->seen) {
                at->seen = true;
                at->frames = AviFrames(at->file);
            }
            return GST_BUS_PASS;
        },
        &atError, nullptr);

    server->Stop();
    auto error = BusError(pipeline, 15 * GST_SECOND);
    // The handler holds the address of a local variable, so it is removed before the pipeline is
    // stopped and the variable goes. The result is read after that.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    ASSERT_TRUE(error) << "the pipeline was not told";
    EXPECT_NE(error->find("device service has stopped"), std::string::npos) << *error;
    gst_element_set_state(pipeline, GST_STATE_NULL);

    auto [declared, read] = atError.frames;
    // This check is needed beside the next one: had ffprobe failed to open the file, both counts
    // would be -1 and would pass as equal. Equal positive counts mean the header was brought up to
    // date with the frames written.
    EXPECT_GT(read, 0) << "ffprobe reads no frame of the cut recording";
    EXPECT_EQ(declared, read) << "the file's header was not finished when the error came";
}

TEST(CaptureSilentService, StoppedServiceIsAnErrorNamingItNotTheBox)
{
    // This test does not use the fixture, so it initialises GStreamer itself. It needs the service
    // as a separate process, because the signal that freezes it would otherwise freeze the test
    // too.
    gst_init(nullptr, nullptr);
    TempFolders folders;
    const char* bin = std::getenv("QUIL_BIN_DIR");
    ASSERT_TRUE(bin);
    // The child replaces itself with the service straight away. If that fails it leaves through
    // _exit, which skips the exit handlers and buffered output inherited from the test.
    pid_t service = ::fork();
    if (service == 0) {
        const std::string program = std::string(bin) + "/usbhv3310";
        ::execl(program.c_str(), program.c_str(), "--emulator", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(service, 0);
    // Whatever ends the test ends the service too: a stopped one left behind
    // holds the test's output open.
    struct EndService {
        // SIGKILL ends a process even while it is stopped, which a gentler signal would not do
        // until it was continued. The wait then collects it, so no zombie remains. A second kill
        // after the one in the test body is harmless, as the process id stays reserved until that
        // wait.
        pid_t pid;
        ~EndService()
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    } endService{service};
    // Tries to connect until the service answers on its socket, since the fork returns long before
    // the service is ready. The trial connection is dropped at once.
    ASSERT_TRUE(WaitFor([] { return ServiceClient::Connect(DefaultSocketPath()) != nullptr; }));

    GstElement* pipeline = gst_parse_launch("hv3310src ! image/jpeg,width=320,height=240 ! fakesink", nullptr);
    ASSERT_TRUE(pipeline);
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* playing = nullptr;
    // Elements inside the pipeline post state changes of their own, so messages are read until the
    // pipeline itself reports PLAYING. Freezing the service earlier would test the start instead
    // of a running stream. The loop gives up after ten seconds without a state message.
    while (!playing) {
        playing = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_STATE_CHANGED);
        if (!playing) break;
        GstState now;
        gst_message_parse_state_changed(playing, nullptr, &now, nullptr);
        if (GST_MESSAGE_SRC(playing) != GST_OBJECT(pipeline) || now != GST_STATE_PLAYING) {
            gst_message_unref(playing);
            playing = nullptr;
        }
    }
    gst_object_unref(bus);
    EXPECT_TRUE(playing) << "the pipeline never played";
    if (playing) gst_message_unref(playing);

    ::kill(service, SIGSTOP);
    auto error = BusError(pipeline, 20 * GST_SECOND);
    ::kill(service, SIGKILL);
    // The service has been killed by now, so the source closes a connection whose other end is
    // gone, instead of one whose peer is frozen and cannot reply.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    ASSERT_TRUE(error) << "a stopped service left the pipeline waiting";
    EXPECT_NE(error->find("device service does not answer"), std::string::npos) << *error;
}

TEST_F(CaptureElementsTest, DeviceMonitorListsTheBoxAndSeesItLeave)
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    ASSERT_TRUE(gst_device_monitor_start(monitor));
    GList* devices = gst_device_monitor_get_devices(monitor);
    GstDevice* box = nullptr;
    for (GList* l = devices; l; l = l->next) {
        gchar* name = gst_device_get_display_name(GST_DEVICE(l->data));
        if (std::string(name) == "QuilTV USB Capture" && gst_device_has_classes(GST_DEVICE(l->data), "Video/Source"))
            box = GST_DEVICE(gst_object_ref(l->data));
        g_free(name);
    }
    g_list_free_full(devices, gst_object_unref);
    ASSERT_TRUE(box);

    // The element comes from the listed device, not from a factory name, which is how a program
    // with a device chooser gets it. It can give out its capture filter without having been
    // started.
    GstElement* element = gst_device_create_element(box, nullptr);
    ASSERT_TRUE(element);
    EXPECT_TRUE(Hv3310SrcCaptureFilter(element));
    gst_object_unref(element);

    source->Box().Unplug();
    GstBus* bus = gst_device_monitor_get_bus(monitor);
    bool removed = false;
    while (!removed) {
        GstMessage* m = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, GST_MESSAGE_DEVICE_REMOVED);
        if (!m) break;
        GstDevice* gone = nullptr;
        gst_message_parse_device_removed(m, &gone);
        // The removed device must be the very object listed earlier, not merely one of the same
        // name. The reference held in box keeps that object alive, so its address cannot have been
        // reused by another.
        removed = gone == box;
        gst_object_unref(gone);
        gst_message_unref(m);
    }
    EXPECT_TRUE(removed);
    gst_object_unref(bus);
    gst_object_unref(box);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
}

// Waits on the monitor's bus for a device message of that type.
bool SawDevice(GstBus* bus, GstMessageType type)
{
    // A null message means that ten seconds passed. The message is released without being read, so
    // the caller learns that one arrived but not which device it named.
    GstMessage* m = gst_bus_timed_pop_filtered(bus, 10 * GST_SECOND, type);
    if (m) gst_message_unref(m);
    return m != nullptr;
}

TEST_F(CaptureElementsTest, DeviceMonitorFollowsTheServiceGoingAndComingBack)
{
    GstDeviceMonitor* monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
    ASSERT_TRUE(gst_device_monitor_start(monitor));
    GstBus* bus = gst_device_monitor_get_bus(monitor);

    // The monitor keeps running through the stop and the new start, so both messages come from its
    // following the service, not from a new listing.
    server->Stop();  // the boxes go with the service
    EXPECT_TRUE(SawDevice(bus, GST_MESSAGE_DEVICE_REMOVED));
    // The new server is built on the same socket path before the assignment destroys the old one,
    // so the old one must have been stopped by then. It is started on the same source, which still
    // has its box plugged in, and that box is what the monitor should report as added.
    server = std::make_unique<Server>(socketPath);
    ASSERT_TRUE(server->Start(*source));
    EXPECT_TRUE(SawDevice(bus, GST_MESSAGE_DEVICE_ADDED));

    gst_object_unref(bus);
    gst_device_monitor_stop(monitor);
    gst_object_unref(monitor);
}

}  // namespace
}  // namespace quil::svc::test
