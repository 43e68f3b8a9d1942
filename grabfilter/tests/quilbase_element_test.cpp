// The `quilbase` element as programs get it: loaded from the project's
// plugin, driven through the command call, in real pipelines.
#include "grabfilter/quilbase_client.h"
#include "testing/wait.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Upper bound for the waits that go through WaitUntil. Waits inside GStreamer calls spell the same
// span as 20 * GST_SECOND, because those calls take nanoseconds.
constexpr std::chrono::seconds kWaitLimit{20};

// The grab callback carries no user data, so the count has to be global. It is atomic because in
// the pipeline tests a streaming thread raises it while the test thread polls it, and SetUp sets
// it back to 0 so that no test sees the grabs of another.
std::atomic<int> g_grabs{0};
void CountGrab() { ++g_grabs; }

// An element has to be in the NULL state before its last reference goes. For a whole pipeline that
// state change also stops the streaming threads, so it must come before the unref.
struct ElementDeleter {
    void operator()(GstElement* e) const
    {
        gst_element_set_state(e, GST_STATE_NULL);
        gst_object_unref(e);
    }
};
using ElementPtr = std::unique_ptr<GstElement, ElementDeleter>;

class QuilBaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }
    void SetUp() override { g_grabs = 0; }

    // The factory returns a floating reference. Sinking it makes it a reference of our own, which
    // the one unref in ElementDeleter balances. The result is null when the plugin is not found,
    // so callers check it first.
    static ElementPtr MakeQuilBase()
    {
        GstElement* e = gst_element_factory_make("quilbase", nullptr);
        if (e) gst_object_ref_sink(e);
        return ElementPtr(e);
    }

    // gst_parse_launch can set an error and still return a partly built pipeline, so both are
    // released on that path. The failure recorded here does not end the test; the null result
    // does, through the caller's ASSERT_TRUE.
    static ElementPtr Launch(const std::string& description)
    {
        GError* error = nullptr;
        GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
        if (error) {
            ADD_FAILURE() << description << ": " << error->message;
            g_error_free(error);
            if (pipeline) gst_object_unref(pipeline);
            return nullptr;
        }
        return ElementPtr(pipeline);
    }

    // The pointer returned is borrowed: callers must not unref it or use it once the bin is gone.
    // The name has to exist in the bin.
    static GstElement* ByName(const ElementPtr& bin, const char* name)
    {
        GstElement* e = gst_bin_get_by_name(GST_BIN(bin.get()), name);
        gst_object_unref(e);  // the bin keeps it alive
        return e;
    }

    // Takes what is on the bus now without waiting, and drops messages of other types on the way.
    // An empty result therefore means only that no error has been posted up to this call, so tests
    // ask after the data they wait for has arrived.
    static std::string ErrorOnBus(const ElementPtr& pipeline)
    {
        GstBus* bus = gst_element_get_bus(pipeline.get());
        std::string text;
        while (GstMessage* m = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError* error = nullptr;
            gst_message_parse_error(m, &error, nullptr);
            text += error->message;
            g_error_free(error);
            gst_message_unref(m);
        }
        gst_object_unref(bus);
        return text;
    }
};

// A test-owned pad pair around one stream of the element: `feed` pushes
// into an input, `sink` (optional) receives from its output.
class StreamFixture {
public:
    // Both pads are linked before the element leaves NULL, because an input that is unfed at the
    // start gets its linked output ended, as a later test checks. The element is borrowed and used
    // again in the destructor, so it must outlive the fixture; tests declare the filter first for
    // that reason.
    StreamFixture(GstElement* element, const char* input, const char* output) : m_element(element)
    {
        m_feed = gst_pad_new("feed", GST_PAD_SRC);
        // The pad callbacks are plain functions and receive only the pad. Self() gets back to the
        // fixture through this pointer, so a fixture must stay at the address where it was built.
        gst_pad_set_element_private(m_feed, this);
        gst_pad_set_event_function(m_feed, FeedEvent);
        if (output) {
            m_sink = gst_pad_new("sink", GST_PAD_SINK);
            gst_pad_set_element_private(m_sink, this);
            gst_pad_set_chain_function(m_sink, SinkChain);
            gst_pad_set_event_function(m_sink, SinkEvent);
            gst_pad_set_query_function(m_sink, SinkQuery);
            gst_pad_set_active(m_sink, TRUE);
            GstPad* out = gst_element_get_static_pad(element, output);
            EXPECT_EQ(gst_pad_link(out, m_sink), GST_PAD_LINK_OK);
            gst_object_unref(out);
        }
        gst_pad_set_active(m_feed, TRUE);
        GstPad* in = gst_element_get_static_pad(element, input);
        EXPECT_EQ(gst_pad_link(m_feed, in), GST_PAD_LINK_OK);
        gst_object_unref(in);
        // PAUSED activates the element's own pads, without which a push would be refused. The
        // change has to succeed at once, not asynchronously: the element itself does not wait for
        // data as a sink does.
        EXPECT_EQ(gst_element_set_state(element, GST_STATE_PAUSED), GST_STATE_CHANGE_SUCCESS);
    }

    // The element goes to NULL first, which deactivates its pads, so nothing more can be delivered
    // into the lists while their references are dropped.
    ~StreamFixture()
    {
        gst_element_set_state(m_element, GST_STATE_NULL);
        for (GstBuffer* b : received) gst_buffer_unref(b);
        for (GstEvent* e : downstreamEvents) gst_event_unref(e);
        for (GstEvent* e : upstreamEvents) gst_event_unref(e);
        gst_pad_set_active(m_feed, FALSE);
        gst_object_unref(m_feed);
        if (m_sink) {
            gst_pad_set_active(m_sink, FALSE);
            gst_object_unref(m_sink);
        }
    }

    // GStreamer wants stream-start, caps and segment in this order before the first buffer. The
    // default caps describe 8 * 3 * 2 = 48 bytes, the frame size of the tap tests. Tests that push
    // 4, 8 or 16 bytes under the same caps rely on the element not comparing sizes.
    void Start(const char* caps = "video/x-raw,format=RGB,width=8,height=2,framerate=25/1")
    {
        gst_pad_push_event(m_feed, gst_event_new_stream_start("test"));
        GstCaps* c = gst_caps_from_string(caps);
        gst_pad_push_event(m_feed, gst_event_new_caps(c));
        // The caps event holds a reference of its own, while the events themselves are given away
        // by the push, so only the caps are released here.
        gst_caps_unref(c);
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        gst_pad_push_event(m_feed, gst_event_new_segment(&segment));
    }

    // Takes over the buffer whatever the result. The element handles it on the calling thread, so
    // tests can look at the client buffer, the length and the received list as soon as this
    // returns.
    GstFlowReturn Push(GstBuffer* buffer) { return gst_pad_push(m_feed, buffer); }

    GstPad* Feed() const { return m_feed; }
    GstPad* Sink() const { return m_sink; }

    // The three lists own one reference per entry, taken over in the callbacks and released in the
    // destructor.
    std::vector<GstBuffer*> received;
    std::vector<GstEvent*> downstreamEvents;
    std::vector<GstEvent*> upstreamEvents;
    // Returned for each buffer that reaches the sink. The buffer is recorded even when this is an
    // error.
    GstFlowReturn sinkResult = GST_FLOW_OK;
    // Borrowed from the test: the fixture never unrefs it. A test that frees the caps must also
    // reset this pointer, or a later query would read freed caps.
    GstCaps* sinkCaps = nullptr;  // answers caps queries when set
    bool offerVideoMeta = false;  // answers allocation queries when set

private:
    static StreamFixture* Self(GstPad* pad) { return static_cast<StreamFixture*>(gst_pad_get_element_private(pad)); }
    static GstFlowReturn SinkChain(GstPad* pad, GstObject*, GstBuffer* buffer)
    {
        Self(pad)->received.push_back(buffer);
        return Self(pad)->sinkResult;
    }
    static gboolean SinkEvent(GstPad* pad, GstObject*, GstEvent* event)
    {
        Self(pad)->downstreamEvents.push_back(event);
        return TRUE;
    }
    // On a source pad the event function receives what travels upstream, so this is the far end
    // for events pushed from Sink().
    static gboolean FeedEvent(GstPad* pad, GstObject*, GstEvent* event)
    {
        Self(pad)->upstreamEvents.push_back(event);
        return TRUE;
    }
    // The caps answer ignores the filter in the query. An accept-caps query falls through to the
    // default handler, which asks this pad for its caps and so ends up judging by sinkCaps as
    // well.
    static gboolean SinkQuery(GstPad* pad, GstObject* parent, GstQuery* query)
    {
        StreamFixture* self = Self(pad);
        if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS && self->sinkCaps) {
            gst_query_set_caps_result(query, self->sinkCaps);
            return TRUE;
        }
        if (GST_QUERY_TYPE(query) == GST_QUERY_ALLOCATION && self->offerVideoMeta) {
            gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
            return TRUE;
        }
        return gst_pad_query_default(pad, parent, query);
    }

    GstElement* m_element;
    GstPad* m_feed = nullptr;
    GstPad* m_sink = nullptr;
};

// The buffer gets its own copy of the bytes, so a temporary vector may be passed in.
GstBuffer* BufferOf(const std::vector<BYTE>& bytes) { return gst_buffer_new_memdup(bytes.data(), bytes.size()); }

// The size is compared first because the memcmp covers only the expected length: a longer buffer
// with the same beginning would otherwise count as equal.
bool Holds(GstBuffer* buffer, const std::vector<BYTE>& bytes)
{
    return gst_buffer_get_size(buffer) == bytes.size() && gst_buffer_memcmp(buffer, 0, bytes.data(), bytes.size()) == 0;
}

}  // namespace

TEST_F(QuilBaseTest, PluginOffersTheElementNeverAutoPlugged)
{
    GstElementFactory* factory = gst_element_factory_find("quilbase");
    ASSERT_NE(factory, nullptr) << "GST_PLUGIN_PATH should hold the project's plugin";
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_LONGNAME), "QuilBaseFilter");
    // With rank NONE, auto-pluggers such as decodebin do not consider the element; a pipeline gets
    // it only by naming it.
    EXPECT_EQ(gst_plugin_feature_get_rank(GST_PLUGIN_FEATURE(factory)), static_cast<guint>(GST_RANK_NONE));
    gst_object_unref(factory);
}

TEST_F(QuilBaseTest, PinsByIndex)
{
    ElementPtr filter = MakeQuilBase();
    ASSERT_TRUE(filter);
    struct Pin {
        int index;
        const char* name;
        GstPadDirection direction;
    };
    // Inputs come first and outputs follow in the same order, so the output of input i is pin i +
    // 4: CaptureIn is 1 and CaptureOut is 5.
    const Pin pins[] = {
        {0, "PreviewIn", GST_PAD_SINK},    {1, "CaptureIn", GST_PAD_SINK}, {2, "StillImageIn", GST_PAD_SINK},
        {3, "VBIIn", GST_PAD_SINK},        {4, "PreviewOut", GST_PAD_SRC}, {5, "CaptureOut", GST_PAD_SRC},
        {6, "StillImageOut", GST_PAD_SRC}, {7, "VBIOut", GST_PAD_SRC},
    };
    for (const Pin& p : pins) {
        EXPECT_STREQ(QuilBasePinName(p.index), p.name);
        GstPad* pad = QuilBaseGetPin(filter.get(), p.index);
        ASSERT_NE(pad, nullptr) << p.name;
        EXPECT_STREQ(GST_PAD_NAME(pad), p.name);
        EXPECT_EQ(GST_PAD_DIRECTION(pad), p.direction);
        // QuilBaseGetPin hands out a reference that the caller has to release.
        gst_object_unref(pad);
    }
    // -1 and 8 are the values just outside the valid range 0 to 7. Both lookups answer null there
    // instead of failing.
    for (int outside : {-1, 8, 100}) {
        EXPECT_EQ(QuilBaseGetPin(filter.get(), outside), nullptr) << outside;
        EXPECT_EQ(QuilBasePinName(outside), nullptr) << outside;
    }
    EXPECT_EQ(QuilBaseGetPin(nullptr, 0), nullptr);
    ElementPtr other(GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("identity", nullptr))));
    EXPECT_EQ(QuilBaseGetPin(other.get(), 0), nullptr);
    // The pads are all there on a new element in the NULL state, so none of them has to be
    // requested or waited for.
    EXPECT_EQ(GST_ELEMENT(filter.get())->numpads, static_cast<guint16>(kQuilBasePinCount));
}

TEST_F(QuilBaseTest, CommandResults)
{
    ElementPtr filter = MakeQuilBase();
    ASSERT_TRUE(filter);
    ElementPtr other(GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("identity", nullptr))));
    DWORD slot = 0;
    BYTE buffer[8];
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
        HRESULT expected;
    };
    GstElement* f = filter.get();
    // Grab on and off ignore their argument, so null is fine for them. The others need a target
    // and answer E_POINTER without one; for a buffer, null gives E_POINTER even with a capacity,
    // and a real pointer without a capacity gives E_INVALIDARG. A null filter is E_POINTER, while
    // a foreign element or an unknown id is E_NOINTERFACE. Capture grabbing is left on here, but
    // no data ever flows, so the local buffer stays untouched.
    const Case cases[] = {
        {"grab on, null", [&] { return QuilBaseCommand(f, IID_CaptureInGrabOn, nullptr); }, S_OK},
        {"grab off, null", [&] { return QuilBaseCommand(f, IID_StillImageInGrabOff, nullptr); }, S_OK},
        {"buffer, null", [&] { return QuilBaseCommand(f, IID_CaptureInBuffer, nullptr, 8); }, E_POINTER},
        {"buffer, no capacity", [&] { return QuilBaseCommand(f, IID_CaptureInBuffer, buffer); }, E_INVALIDARG},
        {"buffer", [&] { return QuilBaseCommand(f, IID_CaptureInBuffer, buffer, sizeof buffer); }, S_OK},
        {"length, null", [&] { return QuilBaseCommand(f, IID_VBIInLength, nullptr); }, E_POINTER},
        {"length", [&] { return QuilBaseCommand(f, IID_VBIInLength, &slot); }, S_OK},
        {"callback, null", [&] { return QuilBaseCommand(f, IID_PreviewInCallback, GrabCallback{}); }, E_POINTER},
        {"callback", [&] { return QuilBaseCommand(f, IID_PreviewInCallback, CountGrab); }, S_OK},
        {"unknown id", [&] { return QuilBaseCommand(f, CLSID_QuilBase, &slot); }, E_NOINTERFACE},
        {"no filter", [&] { return QuilBaseCommand(nullptr, IID_CaptureInGrabOn, nullptr); }, E_POINTER},
        {"not a quilbase", [&] { return QuilBaseCommand(other.get(), IID_CaptureInGrabOn, nullptr); }, E_NOINTERFACE},
    };
    for (const Case& c : cases) EXPECT_EQ(c.call(), c.expected) << c.what;
}

// Buffer, length and callback are all registered but GrabOn is never sent, which shows that
// registering alone does not start the tap.
TEST_F(QuilBaseTest, TapOffPassesTheSameBufferAndTouchesNothing)
{
    ElementPtr pipeline =
        Launch("appsrc name=src caps=video/x-raw,format=RGB,width=4,height=2,framerate=25/1 format=time "
               "! q.CaptureIn quilbase name=q q.CaptureOut ! appsink name=out sync=false");
    ASSERT_TRUE(pipeline);
    // One frame is 4 * 3 * 2 = 24 bytes. The 0xEE fill and the length of 7 are marks that a stray
    // write would change: the frame holds 0 to 23, and a reported length would be 24.
    std::vector<BYTE> client(24, 0xEE);
    DWORD length = 7;
    GstElement* q = ByName(pipeline, "q");
    ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInBuffer, client.data(), client.size()), S_OK);
    ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInLength, &length), S_OK);
    ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInCallback, CountGrab), S_OK);
    gst_element_set_state(pipeline.get(), GST_STATE_PLAYING);

    std::vector<BYTE> frame(24);
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<BYTE>(i);
    GstBuffer* sent = BufferOf(frame);
    // The push takes over a reference, so an extra one is given away and `sent` stays valid for
    // the comparison below.
    ASSERT_EQ(gst_app_src_push_buffer(GST_APP_SRC(ByName(pipeline, "src")), gst_buffer_ref(sent)), GST_FLOW_OK);
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(ByName(pipeline, "out")), 20 * GST_SECOND);
    ASSERT_NE(sample, nullptr);
    // The source may re-wrap the buffer to flag it, but the data is the same.
    EXPECT_EQ(gst_buffer_peek_memory(gst_sample_get_buffer(sample), 0), gst_buffer_peek_memory(sent, 0))
        << "the sample's memory travels on, not a copy";
    GstCaps* expected = gst_caps_from_string("video/x-raw,format=RGB,width=4,height=2,framerate=25/1");
    EXPECT_TRUE(gst_caps_is_equal(gst_sample_get_caps(sample), expected));
    gst_caps_unref(expected);
    gst_sample_unref(sample);
    gst_buffer_unref(sent);

    EXPECT_TRUE(std::all_of(client.begin(), client.end(), [](BYTE b) { return b == 0xEE; }));
    EXPECT_EQ(length, 7u);
    EXPECT_EQ(g_grabs, 0);
    EXPECT_EQ(ErrorOnBus(pipeline), "");
}

// The tap is switched on after the stream has started, so the commands must take effect on a
// running element without a state change.
TEST_F(QuilBaseTest, TapOnCopiesEachSampleAndStillPassesItOn)
{
    ElementPtr filter = MakeQuilBase();
    ASSERT_TRUE(filter);
    StreamFixture stream(filter.get(), "CaptureIn", "CaptureOut");
    stream.Start();
    std::vector<BYTE> client(48, 0xEE);
    DWORD length = 0;
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_CaptureInBuffer, client.data(), client.size()), S_OK);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_CaptureInLength, &length), S_OK);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_CaptureInCallback, CountGrab), S_OK);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_CaptureInGrabOn, nullptr), S_OK);

    // Two different fills show that each sample overwrites the one before; with equal frames, a
    // tap that worked only once would pass unnoticed.
    for (BYTE fill : {BYTE{1}, BYTE{2}}) {
        std::vector<BYTE> frame(48, fill);
        ASSERT_EQ(stream.Push(BufferOf(frame)), GST_FLOW_OK);
        EXPECT_EQ(client, frame);
        EXPECT_EQ(length, 48u);
    }
    EXPECT_EQ(g_grabs, 2);
    ASSERT_EQ(stream.received.size(), 2u);
    EXPECT_TRUE(Holds(stream.received[1], std::vector<BYTE>(48, 2)));

    // After grab off the third frame still gets GST_FLOW_OK, but the client keeps the bytes of the
    // second and the callback count stays at 2.
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_CaptureInGrabOff, nullptr), S_OK);
    ASSERT_EQ(stream.Push(BufferOf(std::vector<BYTE>(48, 3))), GST_FLOW_OK);
    EXPECT_EQ(client, std::vector<BYTE>(48, 2));
    EXPECT_EQ(g_grabs, 2);
}

// The tap is set up before the element has ever run and is not touched again. The copy at the end
// shows that the buffer and the grab switch outlive the trip to PLAYING and back to NULL.
TEST_F(QuilBaseTest, TapSurvivesStopAndRestart)
{
    ElementPtr filter = MakeQuilBase();
    ASSERT_TRUE(filter);
    std::vector<BYTE> client(8, 0);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_VBIInBuffer, client.data(), client.size()), S_OK);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_VBIInGrabOn, nullptr), S_OK);
    gst_element_set_state(filter.get(), GST_STATE_PLAYING);
    gst_element_set_state(filter.get(), GST_STATE_NULL);

    StreamFixture stream(filter.get(), "VBIIn", "VBIOut");
    stream.Start();
    ASSERT_EQ(stream.Push(BufferOf(std::vector<BYTE>(8, 4))), GST_FLOW_OK);
    EXPECT_EQ(client, std::vector<BYTE>(8, 4));
}

TEST_F(QuilBaseTest, SampleLargerThanTheClientBufferIsNotCopied)
{
    ElementPtr filter = MakeQuilBase();
    ASSERT_TRUE(filter);
    StreamFixture stream(filter.get(), "StillImageIn", "StillImageOut");
    stream.Start();
    std::vector<BYTE> client(64, 0xEE);
    DWORD length = 0;
    // The sizes are chosen as 40 < 48 < 64: the capacity told to the element is below the sample,
    // while the real vector is larger. A copy of all 48 bytes would thus land inside the vector
    // and show up as changed marks instead of overrunning memory.
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_StillImageInBuffer, client.data(), 40), S_OK);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_StillImageInLength, &length), S_OK);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_StillImageInCallback, CountGrab), S_OK);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_StillImageInGrabOn, nullptr), S_OK);

    ASSERT_EQ(stream.Push(BufferOf(std::vector<BYTE>(48, 1))), GST_FLOW_OK);
    // The length is reported even though nothing was copied, so a client can learn the size it
    // needs. The callback stays silent, since it stands for a finished copy.
    EXPECT_EQ(length, 48u);
    EXPECT_EQ(client, std::vector<BYTE>(64, 0xEE));
    EXPECT_EQ(g_grabs, 0);
    EXPECT_EQ(stream.received.size(), 1u) << "the stream itself goes on";
}

TEST_F(QuilBaseTest, UnlinkedOutputIsNoErrorForTheStream)
{
    ElementPtr filter = MakeQuilBase();
    ASSERT_TRUE(filter);
    // Without an output name the fixture makes no sink pad and CaptureOut stays unlinked. Pushing
    // into an unlinked pad yields GST_FLOW_NOT_LINKED, which the element must turn into OK, or a
    // source would stop although the tap still has use for the data.
    StreamFixture stream(filter.get(), "CaptureIn", nullptr);
    stream.Start();
    std::vector<BYTE> client(16, 0);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_CaptureInBuffer, client.data(), client.size()), S_OK);
    ASSERT_EQ(QuilBaseCommand(filter.get(), IID_CaptureInGrabOn, nullptr), S_OK);
    EXPECT_EQ(stream.Push(BufferOf(std::vector<BYTE>(16, 9))), GST_FLOW_OK);
    EXPECT_EQ(client, std::vector<BYTE>(16, 9));
}

// The counterpart of the unlinked case: only NOT_LINKED is swallowed. Upstream needs results such
// as FLUSHING to know when to stop.
TEST_F(QuilBaseTest, DownstreamFlowResultsOtherThanNotLinkedReachUpstream)
{
    ElementPtr filter = MakeQuilBase();
    ASSERT_TRUE(filter);
    StreamFixture stream(filter.get(), "PreviewIn", "PreviewOut");
    stream.Start();
    stream.sinkResult = GST_FLOW_FLUSHING;
    EXPECT_EQ(stream.Push(BufferOf(std::vector<BYTE>(4, 1))), GST_FLOW_FLUSHING);
}

TEST_F(QuilBaseTest, CapsAndAllocationQueriesFollowTheStream)
{
    ElementPtr filter = MakeQuilBase();
    ASSERT_TRUE(filter);
    // Start is not called, so the queries have to work before any caps or data have passed.
    StreamFixture linked(filter.get(), "VBIIn", "VBIOut");
    linked.sinkCaps = gst_caps_from_string("video/x-raw,format=RGB");
    linked.offerVideoMeta = true;

    // The question goes from the feed into VBIIn, out through VBIOut to the test's sink, and the
    // answer comes back unchanged.
    GstCaps* caps = gst_pad_peer_query_caps(linked.Feed(), nullptr);
    EXPECT_TRUE(gst_caps_is_equal(caps, linked.sinkCaps)) << gst_caps_to_string(caps);
    gst_caps_unref(caps);

    GstCaps* i420 = gst_caps_from_string("video/x-raw,format=I420");
    EXPECT_FALSE(gst_pad_peer_query_accept_caps(linked.Feed(), i420));
    gst_caps_unref(i420);

    GstCaps* rgb = gst_caps_from_string("video/x-raw,format=RGB,width=8,height=2");
    GstQuery* allocation = gst_query_new_allocation(rgb, TRUE);
    EXPECT_TRUE(gst_pad_peer_query(linked.Feed(), allocation));
    // The video meta was offered by the test's sink alone, so finding it here proves that the
    // allocation query went through the element.
    EXPECT_TRUE(gst_query_find_allocation_meta(allocation, GST_VIDEO_META_API_TYPE, nullptr));
    gst_query_unref(allocation);
    gst_caps_unref(rgb);
    gst_caps_unref(linked.sinkCaps);
    // Cleared because the caps were just released and the fixture still has its pads linked to the
    // element.
    linked.sinkCaps = nullptr;

    // With nothing downstream, the input takes whatever comes.
    GstPad* captureIn = QuilBaseGetPin(filter.get(), 1);
    GstCaps* any = gst_pad_query_caps(captureIn, nullptr);
    EXPECT_TRUE(gst_caps_is_any(any));
    gst_caps_unref(any);
    gst_object_unref(captureIn);
}

TEST_F(QuilBaseTest, EventsTravelBothWays)
{
    ElementPtr filter = MakeQuilBase();
    ASSERT_TRUE(filter);
    StreamFixture stream(filter.get(), "PreviewIn", "PreviewOut");
    stream.Start();

    GstStructure* down = gst_structure_new_empty("quil-test-down");
    EXPECT_TRUE(gst_pad_push_event(stream.Feed(), gst_event_new_custom(GST_EVENT_CUSTOM_DOWNSTREAM, down)));
    // Looks for the event anywhere in the list, because those sent by Start are recorded there
    // too.
    auto hasDown = std::any_of(stream.downstreamEvents.begin(), stream.downstreamEvents.end(),
                               [](GstEvent* e) { return gst_event_has_name(e, "quil-test-down"); });
    EXPECT_TRUE(hasDown);
    auto hasCaps = std::any_of(stream.downstreamEvents.begin(), stream.downstreamEvents.end(),
                               [](GstEvent* e) { return GST_EVENT_TYPE(e) == GST_EVENT_CAPS; });
    EXPECT_TRUE(hasCaps);

    GstStructure* up = gst_structure_new_empty("quil-test-up");
    // An event pushed on a sink pad goes to its peer, here PreviewOut, and must leave through
    // PreviewIn to reach FeedEvent.
    EXPECT_TRUE(gst_pad_push_event(stream.Sink(), gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, up)));
    EXPECT_TRUE(std::any_of(stream.upstreamEvents.begin(), stream.upstreamEvents.end(),
                            [](GstEvent* e) { return gst_event_has_name(e, "quil-test-up"); }));
}

// The preview layout: the tee feeds the capture tap, whose output nobody
// takes; a still grab copies one frame of the running stream.
TEST_F(QuilBaseTest, StillGrabFromATeeBranchInARunningPipeline)
{
    // The buffer limit makes the stream end by itself, which the wait for EOS below depends on.
    // Each queue gives its tee branch a thread of its own. The colour is written as ARGB, so
    // 0xff123456 gives the bytes 0x12, 0x34, 0x56 in RGB.
    ElementPtr pipeline = Launch("videotestsrc num-buffers=200 pattern=solid-color foreground-color=0xff123456 "
                                 "! video/x-raw,format=RGB,width=64,height=48,framerate=25/1 ! tee name=t "
                                 "t. ! queue ! q.CaptureIn quilbase name=q t. ! queue ! fakesink sync=false");
    ASSERT_TRUE(pipeline);
    GstElement* q = ByName(pipeline, "q");
    // A row takes 64 * 3 = 192 bytes, a multiple of 4, so the rows have no padding and the pixels
    // can be checked in plain steps of three.
    std::vector<BYTE> frame(64 * 48 * 3, 0);
    ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInBuffer, frame.data(), frame.size()), S_OK);
    ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInCallback, CountGrab), S_OK);
    ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInGrabOn, nullptr), S_OK);
    ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    ASSERT_TRUE(quil::test::WaitUntil([] { return g_grabs > 0; }, kWaitLimit, "a frame is grabbed"));
    // Grabbing is switched off before the frame is read: once this returns, the streaming thread
    // no longer writes into it, so the pixels cannot change during the check and the vector can go
    // before the pipeline does.
    ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInGrabOff, nullptr), S_OK);
    for (std::size_t i = 0; i < frame.size(); i += 3) {
        ASSERT_EQ(frame[i], 0x12);
        ASSERT_EQ(frame[i + 1], 0x34);
        ASSERT_EQ(frame[i + 2], 0x56);
    }

    GstBus* bus = gst_element_get_bus(pipeline.get());
    // Errors are waited for as well, so a broken stream ends the wait at once instead of using up
    // the whole time.
    GstMessage* end = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                 static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(GST_MESSAGE_TYPE(end), GST_MESSAGE_EOS) << "an unlinked CaptureOut must not stop the stream";
    gst_message_unref(end);
    gst_object_unref(bus);
}

// An output whose input nobody feeds ends its stream when the pipeline
// starts, so its consumer prerolls instead of waiting forever.
TEST_F(QuilBaseTest, UnfedInputEndsItsLinkedOutputWhenThePipelineStarts)
{
    ElementPtr pipeline = Launch("videotestsrc is-live=true ! video/x-raw,width=32,height=24 ! q.PreviewIn "
                                 "quilbase name=q q.PreviewOut ! fakesink q.VBIOut ! fakesink name=vbi");
    ASSERT_TRUE(pipeline);
    // A live source makes this return NO_PREROLL or ASYNC rather than SUCCESS, so only FAILURE is
    // ruled out; the next call waits for the final state.
    ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
    // A sink completes its state change only after a buffer or an end of stream. The VBI sink
    // never gets a buffer, so without the element's end of stream this would run into the timeout.
    EXPECT_EQ(gst_element_get_state(pipeline.get(), nullptr, nullptr, 20 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    GstPad* vbiSink = gst_element_get_static_pad(ByName(pipeline, "vbi"), "sink");
    EXPECT_TRUE(
        quil::test::WaitUntil([&] { return GST_PAD_IS_EOS(vbiSink); }, kWaitLimit, "the VBI sink sees end of stream"));
    gst_object_unref(vbiSink);

    GstPad* previewOut = gst_element_get_static_pad(ByName(pipeline, "q"), "PreviewOut");
    // The test source has no buffer limit, so an end of stream on this pad could only have come
    // from the element ending a stream that is being fed.
    EXPECT_FALSE(GST_PAD_IS_EOS(previewOut)) << "a fed stream goes on";
    gst_object_unref(previewOut);
    EXPECT_EQ(ErrorOnBus(pipeline), "");
}

// The client frees its buffer as soon as the tap is off or has another
// buffer; the streaming thread must never write into it afterwards.
TEST_F(QuilBaseTest, TapOnOffRacingTheStreamingThread)
{
    ElementPtr pipeline = Launch("videotestsrc pattern=white ! video/x-raw,format=RGB,width=32,height=24 "
                                 "! q.CaptureIn quilbase name=q q.CaptureOut ! fakesink name=sink sync=false");
    ASSERT_TRUE(pipeline);
    GstElement* q = ByName(pipeline, "q");
    std::atomic<long> passed{0};
    GstPad* out = gst_element_get_static_pad(q, "CaptureOut");
    // Counts the buffers leaving CaptureOut. The loop below uses the count to know that the
    // streaming thread has moved on, since the tap gives no sign when it is off.
    gst_pad_add_probe(
        out, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad*, GstPadProbeInfo*, gpointer counter) {
            ++*static_cast<std::atomic<long>*>(counter);
            return GST_PAD_PROBE_OK;
        },
        &passed, nullptr);
    gst_object_unref(out);
    ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInCallback, CountGrab), S_OK);
    ASSERT_NE(gst_element_set_state(pipeline.get(), GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);

    const std::size_t frameSize = 32 * 24 * 3;
    // The target is relative to the count at the moment of the call: with 10 frames passed, a
    // count of 2 waits for the twelfth.
    auto waitForFrames = [&](long count) {
        long target = passed + count;
        return quil::test::WaitUntil([&] { return passed >= target; }, kWaitLimit, "the frames pass");
    };
    for (int round = 0; round < 200; ++round) {
        auto buffer = std::make_unique<BYTE[]>(frameSize);
        auto spare = std::make_unique<BYTE[]>(frameSize);
        ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInBuffer, buffer.get(), frameSize), S_OK);
        ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInGrabOn, nullptr), S_OK);
        // Every fourth round lets a frame pass with the tap on, so that copies do happen. The
        // other rounds go on at once, so the change can hit the streaming thread at any point of
        // its work.
        if (round % 4 == 0) {
            ASSERT_TRUE(waitForFrames(1));
        }
        // Odd rounds replace the buffer while grabbing stays on, even rounds switch the tap off.
        // Either way the first buffer belongs to the test again as soon as the command returns.
        if (round % 2) {
            ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInBuffer, spare.get(), frameSize), S_OK);
        } else {
            ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInGrabOff, nullptr), S_OK);
        }
        // The pattern differs from the white frames, so a late copy into the returned buffer would
        // show as changed bytes.
        std::memset(buffer.get(), 0x5A, frameSize);
        // Two frames, because the first one counted may have entered the element before the
        // command; the second has gone through it entirely afterwards.
        ASSERT_TRUE(waitForFrames(2));
        ASSERT_TRUE(std::all_of(buffer.get(), buffer.get() + frameSize, [](BYTE b) { return b == 0x5A; }))
            << "round " << round;
        // In odd rounds the spare is still in use by the tap and is freed at the end of this
        // round, so grabbing must stop first. In even rounds this is a second grab off, which has
        // to succeed too.
        ASSERT_EQ(QuilBaseCommand(q, IID_CaptureInGrabOff, nullptr), S_OK);
    }
    // Without a single grab the checks above would hold trivially, so this shows that the tap was
    // really at work.
    EXPECT_GT(g_grabs, 0);
    EXPECT_EQ(ErrorOnBus(pipeline), "");
}
