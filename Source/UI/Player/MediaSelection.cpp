/*
 * Keeps the session store's selected list and file in step with what the player opens, through the
 * shared Sessions() store and the Player() state. LoadFirstMedia falls back to the current
 * session's list at file 0 when no list is selected, checks that the file can be found, and opens
 * it without playing. StepMedia and SelectMedia move the selection and open the new entry playing.
 * Both return without any change when given indices outside viewable.
 */
#include "UI/Player/MediaSelection.h"

#include "App/AppState.h"
#include "Base/FileServices.h"
#include "App/AppSessions.h"
#include "UI/Player/MediaMath.h"
#include "Video/AV/MediaPlayer.h"

namespace ui {

namespace {

// True only when both indices point inside viewable: the list within the outer vector and the file
// within that list. An empty list therefore always fails.
bool SelectionValid(const SessionStore& store) {
    return store.selectedList >= 0 && store.selectedList < int(store.viewable.size()) && store.selectedFile >= 0 &&
           store.selectedFile < int(store.viewable[store.selectedList].size());
}

}  // namespace

bool LoadFirstMedia(AppState& /*app*/) {
    SessionStore& store = Sessions();
    // A negative list means nothing is selected yet. The check below still rejects the fallback if
    // currentIndex is out of range or its list is empty.
    if (store.selectedList < 0) {
        store.selectedList = store.currentIndex;
        store.selectedFile = 0;
    }
    if (!SelectionValid(store)) return false;
    const MediaEntry entry = store.viewable[store.selectedList][store.selectedFile];
    platform::FileInfo info;
    // When GetFileInfo fails, nothing opens and the caller gets false, but the selection stays as
    // set above.
    if (!platform::GetFileInfo(store.MediaPath(store.selectedList, entry), &info)) return false;
    // false: the file is loaded without starting playback.
    store.OpenMedia(store.selectedList, entry, false);
    return true;
}

bool HasViewableMedia(AppState& /*app*/) {
    for (const auto& list : Sessions().viewable)
        if (!list.empty()) return true;
    return false;
}

void StepMedia(AppState& /*app*/, int step) {
    SessionStore& store = Sessions();
    if (store.selectedList < 0 || store.selectedList >= int(store.viewable.size())) return;
    const auto& list = store.viewable[store.selectedList];
    // StepFileIndex gives the wrapped index. A negative result means no step is possible, and the
    // selection stays as it is.
    const int next = StepFileIndex(store.selectedFile, step, int(list.size()));
    if (next < 0) return;
    store.selectedFile = next;
    store.OpenMedia(store.selectedList, list[next], true);
}

void SelectMedia(AppState& /*app*/, int list, int file) {
    SessionStore& store = Sessions();
    if (list < 0 || list >= int(store.viewable.size()) || file < 0 || file >= int(store.viewable[list].size())) return;
    store.selectedList = list;
    store.selectedFile = file;
    const MediaEntry& entry = store.viewable[list][file];
    // The player counts as holding a file when its media type is non-zero and a viewed path is
    // recorded. Picking that same entry of the same session again then leaves playback untouched
    // instead of reopening it.
    const bool loaded = Player().mediaType.load() != 0 && !store.viewed.path.Empty();
    if (loaded && store.viewed.entry == entry && store.viewed.sessionName == store.sessions[list].name) return;
    store.OpenMedia(list, entry, true);
}

}  // namespace ui
