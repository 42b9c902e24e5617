// The session manager "OpenSession": adding a session (both variants),
// resuming one, choosing one for deletion, and the storage folder line with
// "Change Save Location". A plain popup that closes on a click outside it,
// opened through its popup record (Popups().session: the title bar's session
// button, Record or Snapshot with no session); drawn every frame by the main
// window. UI thread only.
#pragma once

#include <cstdint>

#include "Session/MediaName.h"

struct AppState;

namespace ui {

class SessionPopup {
public:
    // The variant without sessions is always centred; the other one stands
    // where its opener put the record.
    void Draw(AppState& app);

private:
    void DrawAddRow(AppState& app, bool focus);
    void DrawSessionList(AppState& app, float rows);
    void DrawStorageLine(AppState& app, float width);
    void Add(AppState& app);
    void TakeFolderAnswer(AppState& app);
    // Height of the line under the name field at `width`; 0 when none shows.
    float FaultLineHeight(float width) const;

    // UTF-8: 40 characters of up to three bytes (the UI edits the Basic
    // Multilingual Plane only) and the terminator.
    char name_[kSessionNameMaxCharacters * 3 + 1] = {};
    int highlighted_ = 0;
    // Why the name cannot be taken as typed, shown under the field: a
    // refused character's line until the next opening, the others until an
    // edit mends them.
    SessionNameFault shownFault_ = SessionNameFault::None;
    // A character the name field's filter refused in this frame (written by
    // the filter, read right after the field).
    struct Refusal {
        SessionNameFault fault = SessionNameFault::None;
        uint32_t character = 0;
    } refused_;
};

SessionPopup& TheSessionPopup();
// The main window's session-popups place: the session manager, the delete
// confirmation, the delete progress, and the folder picker they and the file
// list share.
void DrawSessionPopups(AppState& app);

}  // namespace ui
