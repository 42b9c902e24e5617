#include "App/Startup.h"

#include "Base/Alerts.h"
#include "Base/Log.h"
#include "Base/Version.h"
#include "Base/FileServices.h"

void InstallLogging() {
    LogUseProcessMutex();
    LogSetLevel(LOG_DEBUG);
}

Path PrepareDataFolder() {
    Path folder = platform::LocalAppDataFolder();
    folder.Append(AppDataSubfolder);
    platform::CreateDirectories(folder);
    return folder;
}

void BeginLog(const Path& dataFolder) {
    LogOpenFile(dataFolder);
    LOGF(LOG_INFO, LOG_SRC_MAIN, "Begin");
    LOGF(LOG_INFO, LOG_SRC_MAIN, "Load settings");
}

namespace {

// The data folder's settings file is rewritten by the first save; one that
// is there but could not be read is renamed first, so the user's
// preferences can still be recovered by hand.
// The user hears of it: the storage folder, the current session and every
// other preference are back at their defaults until the file is mended.
void KeepUnreadableSettingsAside(const Path& dataFolder) {
    Path path = dataFolder;
    path.Append("settings.ini");
    platform::FileInfo info;
    if (!platform::GetFileInfo(path, &info) || info.isDirectory) return;  // missing: the normal first start
    Path movedTo;
    if (platform::MoveAsideDamaged(path, &movedTo)) {
        LOGF(LOG_WARN, LOG_SRC_MAIN, "LoadSettings | %s could not be read; kept as %s", path.CStr(),
                 movedTo.CStr());
        PostAlert("The settings file could not be read, so the default settings are used (the damaged file was "
                  "kept as " +
                  movedTo.Text() + ")");
    } else {
        LOGF(LOG_ERROR, LOG_SRC_MAIN, "LoadSettings | %s could not be read nor moved aside", path.CStr());
        PostAlert("The settings file could not be read, so the default settings are used: " + path.Text(), LOG_ERROR);
    }
}

}  // namespace

void LoadStartupSettings(Settings* settings, const Path& dataFolder) {
    settings->DPI = 144;
    settings->OnScreenKeyboard = false;
    ReadSettings(Path(), settings);
    if (!ReadSettings(dataFolder, settings)) KeepUnreadableSettingsAside(dataFolder);
    ClampSettingsValues(settings);
    ApplyTabletMode(settings);
}

void SaveSettingsAtExit(Settings& settings, const Path& dataFolder) {
    LOGF(LOG_INFO, LOG_SRC_MAIN, "Exiting app...");
    LOGF(LOG_INFO, LOG_SRC_MAIN, "Saving settings");
    SaveSettings(settings, dataFolder);
}

void EndLog() {
    LOGF(LOG_INFO, LOG_SRC_MAIN, "End");
    LogCloseFile();
}
