// GStreamer for the viewer, started in this one place: the project's
// elements (hv3310src, hjpgdec, quilbase, the device provider) are found
// beside the program itself, in its build folder or its installed prefix,
// so the viewer works whoever starts it (a terminal, the tray companion, a
// scheduled job, a desktop entry) with nothing set in the environment.
#pragma once

#include <filesystem>
#include <vector>

// Where the project's plugin lies for a program in `programFolder`: the
// build's plugin folder, then the installed one.
std::vector<std::filesystem::path> ProjectPluginFolders(const std::filesystem::path& programFolder);

// Initialises GStreamer once and adds the first of those folders that holds
// the plugin to the registry (a folder named by GST_PLUGIN_PATH still counts
// too). False when GStreamer cannot start.
bool InitGStreamer();
