/*
 * Starts GStreamer once per process and registers the project's plugin from the first candidate
 * folder that holds its file. Without such a folder the start still succeeds and only a log line
 * tells.
 */
#include "tv/mainwnd/gstreamer_setup.h"

#include "platform/paths.h"
#include "tv/mainwnd/logging.h"

#include <gst/gst.h>

#include <mutex>
#include <system_error>

std::vector<std::filesystem::path> ProjectPluginFolders(const std::filesystem::path& programFolder)
{
    return {(programFolder / QUIL_PLUGIN_DIR_FROM_BUILD_PROGRAMS).lexically_normal(),
            (programFolder / QUIL_PLUGIN_DIR_FROM_INSTALLED_PROGRAMS).lexically_normal()};
}

bool InitGStreamer()
{
    static std::once_flag once;
    static bool started = false;
    // A failed start is remembered too: the lambda returns normally, so later calls give false
    // without trying again.
    std::call_once(once, [] {
        started = gst_init_check(nullptr, nullptr, nullptr);
        if (!started) return;
        for (const std::filesystem::path& folder : ProjectPluginFolders(quil::ProgramDirectory())) {
            std::error_code ec;
            // With ec, a folder that cannot be looked into is skipped instead of throwing.
            if (!std::filesystem::is_regular_file(folder / QUIL_PLUGIN_FILE, ec)) continue;
            gst_registry_scan_path(gst_registry_get(), folder.c_str());
            qCInfo(lcViewer) << "the project's elements from" << folder.c_str();
            return;
        }
        // GST_PLUGIN_PATH or the system's plugin folders may still hold them.
        qCInfo(lcViewer) << "no plugin folder beside the program" << quil::ProgramDirectory().c_str();
    });
    return started;
}
