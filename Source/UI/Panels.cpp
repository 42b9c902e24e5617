#include "UI/Panels.h"

#include "UI/Bars/ControlBar.h"
#include "UI/Camera/CrawlerInfo.h"
#include "UI/Settings/DiagnosticsPanel.h"
#include "UI/Sessions/FileListPanel.h"
#include "UI/Settings/FirmwarePopup.h"
#include "UI/Player/ImageControls.h"
#include "UI/Player/ImageView.h"
#include "UI/Camera/LightView.h"
#include "UI/MainWindow.h"
#include "UI/Player/MediaSelection.h"
#include "UI/Widgets/OnScreenKeyboard.h"
#include "UI/Sessions/SessionPopup.h"
#include "UI/Settings/SettingsPanel.h"
#include "UI/Bars/TitleBar.h"
#include "UI/Player/VideoControls.h"
#include "UI/Player/VideoView.h"

namespace ui {

// One line per panel or popup. The camera view layout popup, the export
// progress, the confirmation dialog and the alert popup are the main
// window's own. The axis editor is drawn by the crawler info popup, on top
// of it.
void RegisterPanels() {
    MainWindowPanels& panels = Panels();
    panels.titleBar = DrawTitleBar;
    panels.controlBar = DrawControlBar;
    panels.settingsPanel = DrawSettingsPanel;
    panels.diagnosticsPanel = DrawDiagnosticsPanel;
    panels.latencyPanel = DrawLatencyWindow;
    panels.lightView = DrawLightView;
    panels.crawlerInfo = DrawCrawlerInfo;
    panels.firmwareUpdate = DrawFirmwarePopup;
    panels.fileListPanel = DrawFileListPanel;
    panels.videoView = VideoView;
    panels.imageView = ImageView;
    panels.loadFirstMedia = LoadFirstMedia;
    panels.playbackControls = VideoControls;
    panels.mediaNavigation = ImageControls;
    panels.hasViewableMedia = HasViewableMedia;
    panels.sessionPopups = DrawSessionPopups;
    panels.keyboard = DrawKeyboard;
}

}  // namespace ui
