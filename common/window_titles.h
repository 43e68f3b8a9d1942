// Window titles and program file names by which the programs find and start
// one another. Titles are looked up without regard to case, so the viewer's
// two spellings name the same window; both are kept because the viewer tests
// for the upper-case one and creates itself with the mixed-case one.
#pragma once

// TV viewer: the title every other program looks for (and the default of the
// WINDOW_NAME setting) ...
inline constexpr char kTvViewerTitle[] = "MORVIX VIEW 2K";
// ... and the title the viewer gives its main window when it creates it.
inline constexpr char kTvViewerCreatedTitle[] = "MORVIX View 2K";

inline constexpr char kAlbumTitle[] = "MORVIX Album";
// The tray companion's hidden frame: where the schedule editor sends its
// reload notice.
inline constexpr char kTrayTitle[] = "Schedule Transmit";
inline constexpr char kScheduleEditorTitle[] = "Schedule";
inline constexpr char kCdPanelTitle[] = "QuilCD";

// The TV viewer's panels. The live and recording panels of the two families
// share titles, so a title tells the kind and the input, not the family.
inline constexpr char kTvPanelTitle[] = "USB TV Panel";
inline constexpr char kVideoPanelTitle[] = "USB Video Panel";
inline constexpr char kVcrTvPanelTitle[] = "USB VCR-TV Panel";
inline constexpr char kVcrVideoPanelTitle[] = "USB VCR Video Panel";
inline constexpr char kFmPanelTitle[] = "USB FM Panel";
inline constexpr char kFullScreenPanelTitle[] = "USB FullScreen Panel";

// Programs outside the system that the CD-audio panel greets at start.
inline constexpr char kOutsideTunerTitle[] = "Korvane TV Tuner 98";
inline constexpr char kOutsideRemoteTitle[] = "Quil Remote Control";

// Program file names as the programs start each other (the launcher resolves
// them case-insensitively, without ".exe", in the installation folder).
inline constexpr char kTvViewerProgram[] = "TAVREL.exe";
inline constexpr char kScheduleEditorProgram[] = "Schedule.exe";
inline constexpr char kAlbumProgram[] = "Album.exe";
inline constexpr char kCdPanelProgram[] = "Rondisc.exe";
// Told wherever the CD mode is entered and the CD panel does not start.
inline constexpr char kCdPanelNotStarted[] = "The CD player program could not be started.";
