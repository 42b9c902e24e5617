// Saving snapshots: the UI thread drains the snapshot queue once per frame
// and writes each JPEG unchanged under its media name in the current session.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Session/MediaName.h"
#include "Session/SessionStore.h"
#include "Video/AV/SlotSnapshot.h"

// Writes one media file of the current session. The bytes go to a temporary
// name first and are renamed into place when complete, so a full disk never
// leaves a truncated picture under a media name. Failure posts "Error saving
// image to <path>" (Image) or "Error saving to <path>".
bool SaveMediaFile(SessionStore& store, const MediaEntry& entry, const uint8_t* bytes, size_t length);

// Under the snapshot-queue lock: saves every pending snapshot in order, then,
// when there were any, refreshes the sessions and empties the queue. A still
// that is not a whole JPEG never becomes a media file: it goes to
// KeepIncompleteSnapshot.
void SavePendingSnapshots(SnapshotSaveQueue& queue, SessionStore& store);

// Where the bytes of an incomplete still are kept: the media name with
// "-incomplete" before the extension ("Job-00.00.10.250-P-12-0-incomplete.jpg").
// The extra '-' field makes the camera id stand where the type letter is
// read, so the name never parses as media: the library never lists the file
// and the player never meets it, while a crew can still open the part that
// arrived as evidence.
Path IncompleteSnapshotPath(const SessionStore& store, const MediaEntry& entry);
// Writes an incomplete still's bytes there, logs an ERROR line with the
// reason and the path, and posts "The snapshot was incomplete: the camera
// sent only part of the picture."; false when the bytes could not be kept.
bool KeepIncompleteSnapshot(SessionStore& store, const CaptureRequest& request);

// The media entry a capture names.
MediaEntry SnapshotEntry(const CaptureRequest& request);
