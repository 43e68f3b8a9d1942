#include "tv/mainwnd/streamwarmup.h"

#include "service/client.h"
#include "service/stream_formats.h"

std::optional<std::uint32_t> CStreamWarmup::PreviewFormat(int width, int height)
{
    auto index = quil::svc::FindStreamFormat(quil::svc::FormatKind::Hjpg, width, height);
    if (!index) return std::nullopt;
    return static_cast<std::uint32_t>(*index);
}

CStreamWarmup::CStreamWarmup(std::uint32_t formatIndex)
{
    m_opener = std::thread([this, formatIndex] { Open(formatIndex); });
}

CStreamWarmup::~CStreamWarmup() { Release(); }

void CStreamWarmup::Open(std::uint32_t formatIndex)
{
    auto client = quil::svc::ServiceClient::Connect();
    if (!client) return;
    auto devices = client->ListDevices();
    if (!devices || devices->empty()) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_released) return;
    }
    if (client->OpenStream(devices->front().id, formatIndex, {}) != STATUS_SUCCESS) return;
    // Only the box's start is wanted here, not its frames.
    client->SetStreamDelivery(false);
    std::lock_guard lock(m_mutex);
    if (!m_released) m_client = std::move(client);
}

void CStreamWarmup::Release()
{
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
    }
    // The open may still be under way (the box's start is slow): its answer
    // comes first, then the stream is given up.
    if (m_opener.joinable()) m_opener.join();
    std::shared_ptr<quil::svc::ServiceClient> client;
    {
        std::lock_guard lock(m_mutex);
        client = std::move(m_client);
    }
    if (client) client->CloseStream();
}

bool CStreamWarmup::Holding() const
{
    std::lock_guard lock(m_mutex);
    return m_client != nullptr;
}
