/*
 * Creates the program's session objects lazily as function-local statics and wires them together
 * at start-up. Deletions() and Recording() call Sessions() first, so the store exists before
 * anything that is handed it. ReadSessionData gives the store its slots, player and settings-save
 * call, installs frame hooks that reach these objects only through the accessors, and then
 * refreshes the session list.
 */
#include "App/AppSessions.h"

#include <cstdlib>

#include "App/AppState.h"
#include "Base/Clock.h"
#include "App/FrameHooks.h"
#include "Base/Log.h"
#include "Session/Deletion.h"
#include "Session/SnapshotSave.h"
#include "Session/StorageFolder.h"
#include "Video/AV/MediaPlayer.h"

namespace {

void SaveProgramSettings() { SaveSettings(App().settings, App().dataFolder); }

}  // namespace

SessionStore& Sessions() {
    // Built on the first call from App()'s settings and both session-clock fields, so App() must
    // already be set up.
    static SessionStore store(App().settings, App().sessionElapsed_us, App().sessionBase_us);
    return store;
}

SnapshotSaveQueue& SnapshotQueue() {
    // Capture threads may still deliver during exit: never destroyed.
    static SnapshotSaveQueue* queue = new SnapshotSaveQueue;
    return *queue;
}

StorageMonitor& TheStorageMonitor() {
    static StorageMonitor monitor;
    return monitor;
}

AV::MediaPlayer& Player() {
    static AV::MediaPlayer player;
    return player;
}

MediaDeletion& Deletions() {
    static MediaDeletion deletion(Sessions());
    return deletion;
}

RecordingResume& Resumes() {
    static RecordingResume resume;
    return resume;
}

RecordingContext& Recording() {
    static RecordingContext context{Sessions(), App().activeSlots, SaveProgramSettings, nullptr, &Resumes()};
    return context;
}

void ChooseStorageFolderAtStartup(AppState& app) { ChooseStorageFolder(app.settings, app.dataFolder); }

void ReadSessionData(AppState& app) {
    LOGF(LOG_INFO, LOG_SRC_MAIN, "Read session data");
    SessionStore& store = Sessions();
    store.SetActiveSlots(&app.activeSlots);
    store.SetPlayer(&Player());
    store.SetSaveSettings(SaveProgramSettings);
    FrameHooks& hooks = Hooks();
    // Captureless lambdas, so each converts to FrameHooks' plain function pointer; state comes
    // from the accessors, not captures.
    hooks.saveQueuedSnapshots = [](AppState&) { SavePendingSnapshots(SnapshotQueue(), Sessions()); };
    hooks.sampleParameters = [](AppState&) { SampleCameras(Sessions().data, Sessions().SessionTimeNow()); };
    hooks.checkStorage = [](AppState&) {
        // Static, so one watchdog keeps its timing state across frames.
        static LowStorageWatchdog watchdog;
        watchdog.Step(MonotonicUs(), Recording(), TheStorageMonitor());
    };
    hooks.emergencyStop = [](AppState&) { EmergencyStop(Recording()); };
    // Resumption is told not to act while the player mode is on.
    hooks.resumeRecordings = [](AppState& state) { Resumes().Step(Recording(), !state.PlayerMode, MonotonicUs()); };
    // Refreshes last, once the store has its slots, player and save call.
    store.RefreshSessions();
}

void StartStorageMonitor(AppState& app) {
    TheStorageMonitor().Start(app.settings.SessionDirectory, app.settings.TabletMode);
}

void StopSessions(AppState& /*app*/) {
    TheStorageMonitor().Stop();
    Sessions().SaveCurrentSessionData();
}

void StopMediaPlayer() {
    AV::MediaPlayer& player = Player();
    player.currentPicture.reset();
    player.imageTexture.reset();
    AV::StopPlayer(&player);
}

bool PressSnapshot(AppState& app) {
    SessionStore& store = Sessions();
    // A negative index means no open session; a slot with snapshots enabled but not streaming is
    // also skipped below.
    if (store.currentIndex < 0) return false;
    for (AV::CameraSlot* slot : app.activeSlots) {
        if (slot->snapshotEnabled && (slot->Flags() & AV::kSlotStreaming) != 0)
            RequestSnapshot(*slot, store.SessionTimeNow(), SnapshotQueue());
    }
    return true;
}
