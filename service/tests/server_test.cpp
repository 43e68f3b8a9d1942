/*
 * Runs the device service on an emulated box and talks to it over its Unix socket as programs do:
 * through ServiceClient, through the property-set proxy and, for bytes no client would send,
 * through a bare connection. The tests cover starting and stopping, limits on clients and streams,
 * sharing one running format, and recovery when a box, a client or the input fails. Frames and
 * events arrive on other threads, so tests wait on atomics or under a lock, and what the handlers
 * write to is normally declared before the client that calls them.
 */
#include "testing/service_fixture.h"

#include "common/propsets.h"
#include "service/remote_filter.h"
#include "service/stream_formats.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <latch>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace quil::svc::test {
namespace {

// Records what one stream delivers. Handlers run on the client's thread while the test reads, so
// the counters are atomic and the frames sit behind the mutex. A log cannot be copied or moved,
// which is why vectors of logs are built at their full size.
struct FrameLog {
    std::mutex mutex;
    // Only the first eight frames are kept, while count goes on for all of them. A raw 640x480
    // frame is 921600 bytes, so a long stream would otherwise fill memory.
    std::vector<FrameMsg> frames;
    std::atomic<int> count{0};
    // Taken over from the latest frame, not added up.
    std::atomic<std::uint64_t> lastDropped{0};
    std::atomic<std::int32_t> endStatus{0};
    std::atomic<bool> ended{false};

    // The handlers hold a pointer to this log, so it has to stay in place until the stream is
    // closed or the client is gone.
    ServiceClient::StreamHandlers Handlers()
    {
        return {[this](FrameMsg& f) {
                    std::lock_guard lock(mutex);
                    if (frames.size() < 8) frames.push_back(f);
                    lastDropped = f.dropped;
                    // Raised after the frame is stored, so a test that has seen count reach 2
                    // finds two frames in the list.
                    ++count;
                },
                [this](std::int32_t status) {
                    endStatus = status;
                    // Set after the status, so whoever sees ended also sees the status that
                    // belongs to it.
                    ended = true;
                }};
    }
};

// A register read goes through Set, not Get: the record carries the register number in and the
// proxy puts the value into the same record. The result counts only when hr reports success.
std::uint32_t RegisterRead(IKsPropertySet* props, WORD reg, HRESULT* hr)
{
    HV3310_REG_REQUEST r;
    r.reg = reg;
    *hr = props->Set(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_READ, nullptr, 0, &r, sizeof r);
    return r.value;
}

TEST_F(ServiceTest, ListsTheBoxOnAPrivateSocket)
{
    auto client = Connect();
    ASSERT_TRUE(client);
    auto devices = client->ListDevices();
    ASSERT_TRUE(devices);
    ASSERT_EQ(devices->size(), 1u);
    EXPECT_EQ((*devices)[0].name, "QuilTV USB Capture");
    EXPECT_EQ((*devices)[0].serial, "emulator");

    struct stat st {};
    ASSERT_EQ(::stat(socketPath.c_str(), &st), 0);
    // The socket is open to its owner alone, and the folder check below asks the same of the
    // directory around it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(socketPath.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(ServiceTest, SecondServiceOnTheSameSocketIsRefused)
{
    EmulatedBoxSource other;
    {
        // The inner scope destroys the refused server before the last check, so its destructor is
        // covered too: it must leave the first server's socket alone.
        Server second(socketPath);
        EXPECT_FALSE(second.Start(other));
        EXPECT_NE(second.StartError().find("another device service"), std::string::npos) << second.StartError();
    }
    EXPECT_TRUE(Connect());  // the first one still answers, its socket in place
}

TEST(ServiceStart, ServicesStartedAtOnceLeaveExactlyOneServing)
{
    TempFolders folders;
    const auto path = DefaultSocketPath();
    // A race shows only now and then, so the start is repeated; each round needs the path free
    // again, which the last check of the round makes sure of.
    for (int round = 0; round < 20; ++round) {
        constexpr int kServices = 4;
        // Declared before the servers and so destroyed after them, as each server uses its source
        // while it runs.
        std::vector<EmulatedBoxSource> sources(kServices);
        std::vector<std::unique_ptr<Server>> servers;
        for (int i = 0; i < kServices; ++i) servers.push_back(std::make_unique<Server>(path));
        // Holds every thread until all four are there, so that the Start calls really overlap.
        std::latch ready(kServices);
        // Plain ints, one per thread. A vector of bool packs its elements into shared words, and
        // threads writing neighbouring ones would race.
        std::vector<int> started(kServices, 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < kServices; ++i)
            threads.emplace_back([&, i] {
                ready.arrive_and_wait();
                started[i] = servers[i]->Start(sources[i]);
            });
        for (auto& t : threads) t.join();
        ASSERT_EQ(std::count(started.begin(), started.end(), 1), 1) << "round " << round;
        // The refused ones go first; the one serving keeps its socket.
        for (int i = 0; i < kServices; ++i)
            if (!started[i]) servers[i].reset();
        ASSERT_TRUE(ServiceClient::Connect(path)) << "round " << round;
        servers.clear();
        // Destroying the server that won takes its socket file away with it.
        EXPECT_FALSE(std::filesystem::exists(path)) << "round " << round;
    }
}

// A program started as soon as the socket exists (the launcher waits for
// nothing else) finds the box that was there when the service started.
TEST(ServiceStart, TheBoxThereAtTheStartIsServedToTheFirstProgram)
{
    TempFolders folders;
    for (int round = 0; round < 20; ++round) {
        EmulatedBoxSource source;
        Server server(DefaultSocketPath());
        ASSERT_TRUE(server.Start(source)) << "round " << round;
        // Checked at once, without waiting: the box has to be listed by the time Start returns.
        EXPECT_EQ(server.Devices().size(), 1u) << "round " << round;
        auto first = ServiceClient::Connect(DefaultSocketPath());
        ASSERT_TRUE(first) << "round " << round;
        auto devices = first->ListDevices();
        ASSERT_TRUE(devices) << "round " << round;
        EXPECT_EQ(devices->size(), 1u) << "round " << round;
        first.reset();
        server.Stop();
    }
}

TEST(ServiceLimits, ClientsBeyondTheBoundAreRefusedWithAReasonAndTheirPlaceIsFreed)
{
    TempFolders folders;
    EmulatedBoxSource source;
    Server server(DefaultSocketPath());
    // Set before Start, so the bound of three holds from the first connection on.
    server.SetMaxClients(3);
    ASSERT_TRUE(server.Start(source));
    std::vector<std::shared_ptr<ServiceClient>> served;
    for (int i = 0; i < 3; ++i) served.push_back(ServiceClient::Connect(DefaultSocketPath()));
    for (auto& c : served) ASSERT_TRUE(c);
    std::string why;
    // The refusal reaches the caller out of Connect itself, with the reason in why, and not at
    // some later request.
    EXPECT_FALSE(ServiceClient::Connect(DefaultSocketPath(), &why));
    EXPECT_NE(why.find("serves 3 programs already"), std::string::npos) << why;
    // The ones served are served still.
    EXPECT_EQ(served[2]->ListDevices()->size(), 1u);
    // Drops the only reference to the third client, which closes its connection.
    served.pop_back();
    std::shared_ptr<ServiceClient> next;
    // The service notices the closed connection in its own time, so connecting is tried again
    // until the place is free.
    EXPECT_TRUE(WaitFor([&] { return (next = ServiceClient::Connect(DefaultSocketPath())) != nullptr; }))
        << "a place freed by a client leaving is never given again";
}

TEST(ServiceLimits, RequestsReadAheadOfUnreadAnswersAreBounded)
{
    // A client that writes requests and never reads the answers: the service
    // stops reading it instead of queueing without end, and others are served.
    TempFolders folders;
    EmulatedBoxSource source;
    Server server(DefaultSocketPath());
    ASSERT_TRUE(server.Start(source));
    // A bare socket, because ServiceClient would read the answers and the queue would not fill.
    int fd = ConnectUnix(DefaultSocketPath());
    ASSERT_GE(fd, 0);
    const auto request = Encode({1, ListDevicesMsg{}});
    std::vector<std::uint8_t> burst;
    // A ListDevices request is a header and nothing more, so the burst is 4096 times 12 bytes,
    // 49152 in all.
    for (int i = 0; i < 4096; ++i) burst.insert(burst.end(), request.begin(), request.end());
    // Without a send timeout SendAll could block this thread for good once the service stops
    // reading.
    SetSendTimeout(fd, 200);
    SendAll(fd, burst);  // stalls once both sides' buffers are full
    auto other = ServiceClient::Connect(DefaultSocketPath());
    ASSERT_TRUE(other);
    // The emulated box arrives on the service's own thread: served once listed.
    EXPECT_TRUE(WaitFor([&] {
        auto devices = other->ListDevices();
        return devices && devices->size() == 1u;
    })) << "the other client is never served the box";
    ::close(fd);
    // Only the well-behaved client is left, so the stalled one was let go although its answers
    // were never read.
    EXPECT_TRUE(WaitFor([&] { return server.ClientCount() == 1; }));
}

TEST_F(ServiceTest, StoppingRemovesOnlyTheSocketItMade)
{
    // Another service's socket has taken the path meanwhile.
    std::filesystem::remove(socketPath);
    {
        // The temporary stream creates an ordinary file and closes it again within this statement.
        std::ofstream(socketPath) << "not ours";
    }
    server->Stop();
    // The path still has the name the server was started with, but what lies there now is not its
    // socket, so Stop must not delete by name alone.
    EXPECT_TRUE(std::filesystem::exists(socketPath));
}

TEST_F(ServiceTest, PropertyProxyCarriesRecordsByValueBothWays)
{
    auto link = std::make_shared<DeviceLink>("", socketPath);
    IBaseFilter* filter = CreateRemoteCaptureFilter(link);
    void* object = nullptr;
    // QueryInterface hands out a reference of its own, so both props and filter are released at
    // the end.
    ASSERT_EQ(filter->QueryInterface(IID_IKsPropertySet, &object), S_OK);
    auto* props = static_cast<IKsPropertySet*>(object);

    HV3310_REG_REQUEST write;
    write.reg = 30;
    write.value = 0x1234;
    EXPECT_EQ(props->Set(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE, nullptr, 0, &write, sizeof write), S_OK);
    HRESULT hr = E_FAIL;
    EXPECT_EQ(RegisterRead(props, 30, &hr), 0x1234u);
    EXPECT_EQ(hr, S_OK);
    // The emulated box is asked directly as well; a proxy that only remembered the written value
    // would pass the read above.
    EXPECT_EQ(source->Box().Register(30), 0x1234);

    // The I2C record's read bytes come back in the caller's record.
    I2C_REQUEST i2c;
    // Writes one byte, the register number 0, and then reads one byte back from the chip at
    // address 0x48.
    i2c.address = 0x48;
    i2c.writeCount = 1;
    i2c.writeData[0] = 0x00;
    i2c.readCount = 1;
    EXPECT_EQ(props->Set(PROPSETID_I2C_CUSTOM_PROP, I2C_PROPERTY_READ, nullptr, 0, &i2c, sizeof i2c), S_OK);
    EXPECT_EQ(i2c.readData[0], source->Box().Decoder().Register(0x00));

    KSPROPERTY_VIDEOPROCAMP_S procamp{};
    DWORD returned = 0;
    EXPECT_EQ(props->Get(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS, nullptr, 0, &procamp,
                         sizeof procamp, &returned),
              S_OK);
    // The record's size as a plain number instead of sizeof, so a change in its layout is noticed.
    EXPECT_EQ(returned, 40u);
    EXPECT_EQ(procamp.Value, 128);

    DWORD support = 0;
    EXPECT_EQ(props->QuerySupported(PROPSETID_VIDCAP_VIDEOPROCAMP, KSPROPERTY_VIDEOPROCAMP_HUE, &support), S_OK);
    EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET);
    // An unknown set and an unknown id within a known set give different errors, and the proxy has
    // to keep them apart.
    EXPECT_EQ(props->QuerySupported(GuidFromString("11111111-2222-3333-4444-555555555555"), 0, &support),
              E_PROP_SET_UNSUPPORTED);
    EXPECT_EQ(props->QuerySupported(PROPSETID_VIDCAP_VIDEOPROCAMP, 99, &support), E_PROP_ID_UNSUPPORTED);
    // Null pointers come back as E_POINTER. The Set call below also claims 8 bytes behind its null
    // record.
    EXPECT_EQ(props->QuerySupported(PROPSETID_VIDCAP_VIDEOPROCAMP, 0, nullptr), E_POINTER);
    EXPECT_EQ(props->Set(PROPSETID_HV3310REG_CUSTOM_PROP, HV3310_REG_WRITE, nullptr, 0, nullptr, 8), E_POINTER);
    props->Release();
    filter->Release();
}

TEST_F(ServiceTest, ProxyWithoutServiceFailsCleanly)
{
    // Nothing listens at this path. The filter and its property set can still be created; the
    // failure belongs to the first call that needs the service.
    auto link = std::make_shared<DeviceLink>("", folders.Root() / "nobody.sock");
    IBaseFilter* filter = CreateRemoteCaptureFilter(link);
    void* object = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IKsPropertySet, &object), S_OK);
    auto* props = static_cast<IKsPropertySet*>(object);
    // Starts as success, so the failure checked below can only come from the call.
    HRESULT hr = S_OK;
    RegisterRead(props, 2, &hr);
    EXPECT_TRUE(FAILED(hr));
    props->Release();
    filter->Release();
}

TEST_F(ServiceTest, UnplugAndPlugReachEverySubscriber)
{
    // Guards both lists, which the two clients' handlers fill. It is declared before the clients,
    // so it is still there when their last events come in.
    std::mutex mutex;
    std::vector<DeviceEventMsg> seen[2];
    std::shared_ptr<ServiceClient> clients[2] = {Connect(), Connect()};
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(clients[i]->Subscribe([&, i](const DeviceEventMsg& e) {
            std::lock_guard lock(mutex);
            seen[i].push_back(e);
        }));
    source->Box().Unplug();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex);
        return seen[0].size() == 1 && seen[1].size() == 1;
    }));
    // Read without the lock: both lists have had their event, and nothing more is due until the
    // box is plugged in again.
    EXPECT_FALSE(seen[0][0].arrived);
    EXPECT_TRUE(clients[0]->ListDevices()->empty());
    source->Box().Plug();
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard lock(mutex);
        return seen[0].size() == 2 && seen[1].size() == 2;
    }));
    EXPECT_TRUE(seen[1][1].arrived);
    EXPECT_EQ(seen[1][1].device.name, "QuilTV USB Capture");
    // A box plugged in again gets a new id, so an id held from before the unplugging does not
    // silently mean the new arrival.
    EXPECT_NE(seen[1][1].device.id, seen[1][0].device.id);
}

TEST_F(ServiceTest, RawFormatsStreamFramesOfTheirSize)
{
    auto client = Connect();
    for (int index : {19, 8, 13, 18, 23}) {
        FrameLog log;
        StreamOpenedMsg opened;
        // ASSERT, because the checks below compare against what the service wrote into opened.
        ASSERT_EQ(client->OpenStream(FirstDevice(), index, log.Handlers(), &opened), STATUS_SUCCESS) << index;
        const auto& f = kStreamFormats[index];
        EXPECT_EQ(opened.width, static_cast<std::uint32_t>(f.width));
        EXPECT_EQ(opened.imageSize, RawFrameSize(f));
        ASSERT_TRUE(WaitFor([&] { return log.count >= 2; })) << index;
        // Closed before the frames are looked at and before log goes out of scope at the end of
        // this round.
        client->CloseStream();
        std::lock_guard lock(log.mutex);
        for (const auto& frame : log.frames) EXPECT_EQ(frame.data.size(), RawFrameSize(f)) << index;
        // Strictly later, so the same frame delivered twice would fail here. The wait above made
        // sure that both entries exist.
        EXPECT_LT(log.frames[0].timestampNs, log.frames[1].timestampNs);
    }
    EXPECT_FALSE(server->Streaming());
}

TEST_F(ServiceTest, SlowClientLosesFramesCountedNotTheService)
{
    auto client = Connect();
    std::atomic<int> count{0};
    std::atomic<std::uint64_t> lastDropped{0};
    // Holds the slow client's handler inside its first frame until the test counts it down.
    std::latch release(1);
    // Released however the test ends, or the stalled reader never returns.
    struct Release {
        std::latch& latch;
        ~Release()
        {
            // Counting a latch below zero is undefined, so this counts down only if the test has
            // not done so already. The guard is declared after the client and destroyed before it,
            // which frees the handler before the connection is torn down.
            if (!latch.try_wait()) latch.count_down();
        }
    } releaseAtEnd{release};
    ServiceClient::StreamHandlers handlers;
    handlers.onFrame = [&](FrameMsg& f) {
        // The first frame stalls this client until the stream has run on
        // well past the service's small queue.
        if (count++ == 0) release.wait();
        // The service tells of its losses in the frames that follow them, so the number appears
        // only once this client reads on.
        lastDropped = f.dropped;
    };
    ASSERT_EQ(client->OpenStream(FirstDevice(), 23, handlers), STATUS_SUCCESS);
    // A second client on the same stream shows it moving on meanwhile, and
    // the box answers everyone else at once.
    FrameLog pace;
    auto other = Connect();
    ASSERT_EQ(other->OpenStream(FirstDevice(), 23, pace.Handlers()), STATUS_SUCCESS);
    // Kept in a variable so that the slow client is released first and the result judged
    // afterwards.
    const bool movedOn = WaitFor([&] { return pace.count >= 8; });
    release.count_down();
    ASSERT_TRUE(movedOn) << "the stream stalled with its slow client";
    EXPECT_EQ(Connect()->ListDevices()->size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return lastDropped > 0; })) << "the slow client's losses were not counted";
    client->CloseStream();
    other->CloseStream();
}

TEST_F(ServiceTest, FormatOutsideTheTableIsRefused)
{
    auto client = Connect();
    FrameLog log;
    // The table ends at index 23, so 24 is the first number that is no format.
    EXPECT_EQ(client->OpenStream(FirstDevice(), 24, log.Handlers()), STATUS_INVALID_PARAMETER);
    // Only a failure is asked for here, not a certain status. Neither refusal may leave a stream
    // running behind it.
    EXPECT_NE(client->OpenStream(999, 0, log.Handlers()), STATUS_SUCCESS);
    EXPECT_FALSE(server->Streaming());
}

TEST_F(ServiceTest, ClientsShareTheRunningFormatAndAnotherFormatIsBusy)
{
    FrameLog a, b, c;
    auto first = Connect();
    auto second = Connect();
    auto third = Connect();
    StreamOpenedMsg openedFirst, openedSecond;
    ASSERT_EQ(first->OpenStream(FirstDevice(), 0, a.Handlers(), &openedFirst), STATUS_SUCCESS);
    ASSERT_EQ(second->OpenStream(FirstDevice(), 0, b.Handlers(), &openedSecond), STATUS_SUCCESS);
    EXPECT_EQ(openedSecond.width, openedFirst.width);
    // The second client is told the same picture size as the first, since it joins the running
    // stream and does not start one.
    EXPECT_EQ(openedSecond.imageSize, openedFirst.imageSize);
    ASSERT_TRUE(WaitFor([&] { return a.count >= 2 && b.count >= 2; })) << "both clients receive the one stream";
    EXPECT_EQ(server->StreamClientCount(), 2u);

    std::string why;
    // Format 4 differs from the running format 0, and one box streams one format at a time. The
    // reason names the format in use, so a user can see which one would be accepted.
    EXPECT_EQ(third->OpenStream(FirstDevice(), 4, c.Handlers(), nullptr, &why), kStatusBoxBusy);
    EXPECT_NE(why.find("busy"), std::string::npos) << why;
    EXPECT_NE(why.find("320x240 HJPG"), std::string::npos) << why;

    // The stream runs on for the one left.
    first->CloseStream();
    const int seen = b.count;
    // Asks for at least two more frames, since a single one could have been under way when the
    // first client left.
    EXPECT_TRUE(WaitFor([&] { return b.count > seen + 1; })) << "the second client lost the stream";
    second->CloseStream();
    // Checked without waiting: when CloseStream returns, the service has already let go of the
    // stream. The box is then free for the format it refused before.
    EXPECT_FALSE(server->Streaming());
    EXPECT_EQ(third->OpenStream(FirstDevice(), 4, c.Handlers()), STATUS_SUCCESS);
    EXPECT_TRUE(WaitFor([&] { return c.count >= 1; }));
}

TEST_F(ServiceTest, ClientThatStopsDeliveryHearsNoFramesWhileTheOtherKeepsThem)
{
    FrameLog paused, watching;
    auto first = Connect();
    auto second = Connect();
    // Delivery belongs to an open stream, so the request fails before there is one.
    EXPECT_NE(first->SetStreamDelivery(false), STATUS_SUCCESS) << "no stream is open to stop";
    ASSERT_EQ(first->OpenStream(FirstDevice(), 4, paused.Handlers()), STATUS_SUCCESS);
    ASSERT_EQ(second->OpenStream(FirstDevice(), 4, watching.Handlers()), STATUS_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return paused.count >= 1 && watching.count >= 1; }));

    ASSERT_EQ(first->SetStreamDelivery(false), STATUS_SUCCESS);
    // The frame being written when the answer went out may still arrive.
    const int heldAt = paused.count;
    const int watchedAt = watching.count;
    // The other client serves as the clock: ten more frames there prove that the stream ran on
    // while this one was paused.
    ASSERT_TRUE(WaitFor([&] { return watching.count >= watchedAt + 10; })) << "the other client lost the stream";
    EXPECT_LE(paused.count, heldAt + 1) << "frames kept coming after delivery stopped";
    EXPECT_TRUE(server->Streaming());
    // A paused client keeps its share of the stream, so the running format stays taken.
    EXPECT_EQ(server->StreamClientCount(), 2u);

    ASSERT_EQ(first->SetStreamDelivery(true), STATUS_SUCCESS);
    // Read after delivery is on again, so both frames waited for below come after the pause.
    const int resumedAt = paused.count;
    ASSERT_TRUE(WaitFor([&] { return paused.count >= resumedAt + 2; })) << "delivery did not resume";
    // Frames held back were not lost: the pause (ten frames and more) does
    // not show in the count of dropped frames.
    EXPECT_LT(paused.lastDropped.load(), 5u);

    // A stream opened again delivers, whatever the last one was set to.
    ASSERT_EQ(first->SetStreamDelivery(false), STATUS_SUCCESS);
    first->CloseStream();
    // A log of its own, so frames from the first stream cannot stand in for those of the new one.
    FrameLog reopened;
    ASSERT_EQ(first->OpenStream(FirstDevice(), 4, reopened.Handlers()), STATUS_SUCCESS);
    EXPECT_TRUE(WaitFor([&] { return reopened.count >= 2; })) << "a new stream started paused";
    first->CloseStream();
    second->CloseStream();
}

TEST_F(ServiceTest, ClientsOpeningAtOnceAgreeOnOneFormat)
{
    constexpr int kClients = 6;
    // Built at full size, since a log cannot move and the handlers keep its address.
    std::vector<FrameLog> logs(kClients);  // outlives the connections
    std::vector<std::shared_ptr<ServiceClient>> clients;
    for (int i = 0; i < kClients; ++i) clients.push_back(Connect());
    std::vector<NTSTATUS> results(kClients);
    std::vector<std::thread> threads;
    // Even clients ask for format 4 and odd ones for format 0, so three of the six want each.
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back(
            [&, i] { results[i] = clients[i]->OpenStream(FirstDevice(), i % 2 ? 0 : 4, logs[i].Handlers()); });
    for (auto& t : threads) t.join();
    // Whichever format came first runs; every client asking for it streams.
    int opened = 0;
    for (int i = 0; i < kClients; ++i) {
        opened += results[i] == STATUS_SUCCESS;
        if (results[i] != STATUS_SUCCESS) {
            EXPECT_EQ(results[i], kStatusBoxBusy) << i;
        }
        // Clients 0 and 1 stand for their formats: all who asked for the same one must have got
        // the same result, whatever the order they came in.
        EXPECT_EQ(results[i], results[i % 2]) << i;
    }
    EXPECT_EQ(opened, kClients / 2);
    EXPECT_TRUE(WaitFor([&] {
        int streaming = 0;
        // Counts the clients with at least one frame. The refused ones stay at zero, so exactly
        // three is the sum to wait for.
        for (auto& log : logs) streaming += log.count > 0;
        return streaming == kClients / 2;
    }));
}

TEST_F(ServiceTest, StreamSharesBeyondTheBoundAreRefusedWithAReason)
{
    // Has to match the service's own limit on stream shares, which this test does not set. The
    // reason checked below spells out the same number.
    constexpr int kBound = 16;
    // One log more than the bound, for the client that is refused first and admitted later.
    std::vector<FrameLog> logs(kBound + 1);  // outlives the connections
    std::vector<std::shared_ptr<ServiceClient>> clients;
    for (int i = 0; i < kBound; ++i) {
        clients.push_back(Connect());
        ASSERT_EQ(clients.back()->OpenStream(FirstDevice(), 1, logs[i].Handlers()), STATUS_SUCCESS) << i;
    }
    // Connecting still works; it is the share of the stream that is refused, not the connection.
    auto extra = Connect();
    std::string why;
    EXPECT_EQ(extra->OpenStream(FirstDevice(), 1, logs[kBound].Handlers(), nullptr, &why),
              STATUS_INSUFFICIENT_RESOURCES);
    EXPECT_NE(why.find("16 programs already"), std::string::npos) << why;
    clients.front()->CloseStream();
    // Asked once, without retrying: the share has to be free as soon as CloseStream returns.
    EXPECT_EQ(extra->OpenStream(FirstDevice(), 1, logs[kBound].Handlers()), STATUS_SUCCESS);
    EXPECT_TRUE(WaitFor([&] { return logs[kBound].count >= 1; }));
}

TEST_F(ServiceTest, UnplugMidStreamEndsItWithAnErrorAndARemoval)
{
    auto client = Connect();
    std::atomic<int> removals{0};
    ASSERT_TRUE(client->Subscribe([&](const DeviceEventMsg& e) { removals += e.arrived ? 0 : 1; }));
    FrameLog log;
    ASSERT_EQ(client->OpenStream(FirstDevice(), 3, log.Handlers()), STATUS_SUCCESS);
    ASSERT_TRUE(WaitFor([&] { return log.count >= 1; }));
    source->Box().Unplug();
    // The end of the stream and the removal are separate messages, so the test waits for both and
    // does not count on their order.
    ASSERT_TRUE(WaitFor([&] { return log.ended && removals == 1; }));
    EXPECT_EQ(log.endStatus, static_cast<std::int32_t>(STATUS_DEVICE_NOT_CONNECTED));
    EXPECT_FALSE(server->Streaming());
}

TEST_F(ServiceTest, ClientDyingMidStreamFreesTheStream)
{
    {
        // Declared before the client, so the connection is gone before the log its handlers write
        // to.
        FrameLog log;
        auto client = Connect();
        ASSERT_EQ(client->OpenStream(FirstDevice(), 19, log.Handlers()), STATUS_SUCCESS);
        ASSERT_TRUE(WaitFor([&] { return log.count >= 1; }));
    }  // the connection closes without a word
    // No close request was sent, so the service learns of it only from the closed connection, and
    // the test has to wait for that.
    ASSERT_TRUE(WaitFor([&] { return !server->Streaming(); }));
    FrameLog log;
    auto next = Connect();
    EXPECT_EQ(next->OpenStream(FirstDevice(), 19, log.Handlers()), STATUS_SUCCESS);
    EXPECT_TRUE(WaitFor([&] { return log.count >= 1; }));
}

// A raw connection for bytes no well-behaved client sends.
class RawPeer {
public:
    explicit RawPeer(const std::filesystem::path& path) : fd(ConnectUnix(path))
    {
        // A service that never answers fails the test instead of hanging it.
        timeval tv{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawPeer()
    {
        if (fd >= 0) ::close(fd);
    }
    void Send(const std::vector<std::uint8_t>& bytes) { SendAll(fd, bytes); }
    // The next message, or nullopt when the service closed the connection.
    std::optional<Message> Receive()
    {
        // Each call has a reader of its own, and bytes received beyond the returned message are
        // dropped with it. So ask for one reply before sending the next request.
        MessageReader reader(kMaxServiceBody);
        std::uint8_t buffer[4096];
        for (;;) {
            Message m;
            if (pending.size()) reader.Feed(pending), pending.clear();
            if (reader.Next(m) == MessageReader::Status::Ready) return m;
            ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero is an orderly close. A negative result, which is also what the ten-second
            // timeout gives, ends as nullopt too.
            if (n <= 0) return std::nullopt;
            reader.Feed({buffer, static_cast<std::size_t>(n)});
        }
    }
    int fd;
    std::vector<std::uint8_t> pending;
};

// The request id stays zero, as these headers are only sent to be refused.
std::vector<std::uint8_t> RawHeader(std::uint32_t length, std::uint16_t version, std::uint16_t type)
{
    std::vector<std::uint8_t> h(kHeaderSize);
    std::memcpy(h.data(), &length, 4);
    std::memcpy(h.data() + 4, &version, 2);
    std::memcpy(h.data() + 6, &type, 2);
    return h;
}

TEST_F(ServiceTest, BadInputCostsOnlyThatClient)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool answered;     // an error message comes back
        bool stillServed;  // the connection answers a good request afterwards
    };
    auto unknownType = RawHeader(0, kProtocolVersion, 55);
    const auto wholeMessage = Encode({1, StreamOpenMsg{1, 1}});
    // Cuts three bytes off a 20-byte message: the header is whole and the body falls short.
    const std::vector<std::uint8_t> halfMessage(wholeMessage.begin(), wholeMessage.end() - 3);
    // An unknown type costs one message, since its header still tells where the next begins. A bad
    // length or version gives no such footing, so the service reports the error and closes.
    // Garbage counts as a bad header too, and the half message gets no answer because it never
    // became complete.
    const Case cases[] = {
        {"unknown type", unknownType, true, true},
        {"oversized length", RawHeader(0x7FFFFFFF, kProtocolVersion, 4), true, false},
        {"other version", RawHeader(0, 7, 1), true, false},
        {"garbage", std::vector<std::uint8_t>(64, 0xEE), true, false},
        {"half message, then gone", halfMessage, false, false},
    };
    for (const auto& c : cases) {
        {
            RawPeer peer(socketPath);
            peer.Send(c.bytes);
            if (c.answered) {
                auto reply = peer.Receive();
                ASSERT_TRUE(reply) << c.name;
                EXPECT_TRUE(std::holds_alternative<ErrorMsg>(reply->body)) << c.name;
            }
            if (c.stillServed) {
                // Sent on the same connection: the answer must carry id 9, so it belongs to this
                // request and not to the refused one.
                peer.Send(Encode({9, ListDevicesMsg{}}));
                auto reply = peer.Receive();
                ASSERT_TRUE(reply) << c.name;
                EXPECT_EQ(reply->requestId, 9u);
            } else if (c.answered) {
                EXPECT_FALSE(peer.Receive()) << c.name;  // closed
            }
        }
        // The peer is closed by now, and a new client must find the service and its box as before.
        auto fresh = Connect();
        ASSERT_TRUE(fresh) << c.name;
        EXPECT_EQ(fresh->ListDevices()->size(), 1u) << c.name;
    }
}

TEST_F(ServiceTest, StreamingAndRegisterPollingShareTheBox)
{
    auto viewer = Connect();
    auto tray = Connect();
    FrameLog log;
    ASSERT_EQ(viewer->OpenStream(FirstDevice(), 23, log.Handlers()), STATUS_SUCCESS);
    auto link = std::make_shared<DeviceLink>("", socketPath);
    IBaseFilter* filter = CreateRemoteCaptureFilter(link);
    void* object = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IKsPropertySet, &object), S_OK);
    auto* props = static_cast<IKsPropertySet*>(object);
    int answered = 0;
    HRESULT hr = S_OK;
    // Each try reads one register, so polling and streaming compete for the box until six frames
    // have come. The first failed read ends the wait as well, and the check on hr below reports
    // it.
    EXPECT_TRUE(WaitFor([&] {
        RegisterRead(props, 2, &hr);
        answered += hr == S_OK;
        return hr != S_OK || log.count >= 6;
    })) << "no frames while the registers were polled";
    EXPECT_EQ(hr, S_OK);
    // More than six reads beside six frames show that register access gets its turn during the
    // stream.
    EXPECT_GT(answered, 6);
    viewer->CloseStream();
    {
        std::lock_guard lock(log.mutex);
        // Whole frames only: register traffic in between must not cut into the picture data.
        for (const auto& f : log.frames) EXPECT_EQ(f.data.size(), 640u * 480u * 3u);
    }
    props->Release();
    filter->Release();
}

}  // namespace
}  // namespace quil::svc::test
