// Where the system's files live. Every folder can be moved by an environment
// variable, so tests and side-by-side installations use their own.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quil {

// The home folder is $HOME, else the one the password database names for
// this user; never a shared folder.

// The shared data folder (settings, channel tables, groups): $MORVIX_WINDIR,
// else $XDG_CONFIG_HOME/quiltv, else ~/.config/quiltv. Created on first use
// (mode 0700).
std::filesystem::path WindowsDirectory();

// The per-user folder every program can write, the default of PATH_NAME
// (the schedule file lives there): $MORVIX_WINDIR when set (tests, a
// portable setup), else $XDG_DATA_HOME/quiltv, else ~/.local/share/quiltv.
// Created on first use (mode 0700).
std::filesystem::path UserDataDirectory();

// Whether both data folders are this user's own: folders owned by the user
// that no other user can write; another user could otherwise read the
// settings, plant files or swap them. A data folder may be a link (or a
// chain of links) when every link is the user's own: the folder it names
// is the one checked. Empty when they are; else what is wrong, naming the
// folder.
std::string DataDirectoryProblem();

// Skins and other system files: $MORVIX_SYSDIR, else WindowsDirectory()/system.
std::filesystem::path SystemDirectory();

// Where the programs are installed: $MORVIX_INSTALLDIR, else the folder of
// the running program.
std::filesystem::path InstallDirectory();

// The folder of the running program itself (/proc/self/exe, links
// resolved), whatever the environment says; the current folder when the
// system does not tell.
std::filesystem::path ProgramDirectory();

// Recordings and saved pictures: $MORVIX_VIDEOS_DIR / $MORVIX_PICTURES_DIR,
// else the desktop's videos and pictures folders (XDG user dirs), else
// ~/Videos and ~/Pictures.
std::filesystem::path VideosDirectory();
std::filesystem::path PicturesDirectory();

// Snapshots: the viewer's temporary pictures, which the album deletes when
// it is turned off, so never a folder where the person files pictures:
// $XDG_CACHE_HOME/quiltv/snapshots, else ~/.cache/quiltv/snapshots. Not
// made here (see MakeFolder); empty when there is no home folder.
std::filesystem::path SnapshotDirectory();

// Makes the folder and its parents when they are not there yet: a fresh
// account may have no videos or pictures folder until a program first
// saves into it. True when the folder is there afterwards.
bool MakeFolder(const std::filesystem::path& folder);

// Private per-user folder for sockets and locks: $XDG_RUNTIME_DIR/quiltv,
// else $XDG_CACHE_HOME/quiltv/run, else ~/.cache/quiltv/run (in the user's
// own home, where no other user can make it first); mode 0700 and owned by
// the user, created on first use. The service and every client call this
// one function, so they meet without asking each other; a folder of that
// name that is not private to this user (another owner, open to others,
// not a real folder) is refused rather than replaced: the path is empty and
// `problem` names the folder and what is wrong with it.
std::filesystem::path RuntimeDirectory(std::string* problem = nullptr);

// A path written the Windows way ("Skins\\Blue.rcc"): '\' is a separator.
std::filesystem::path FromWindowsPath(std::string_view path);

}  // namespace quil
