#include "App/Gui/Input.h"

namespace input {

bool UiPointer::AnyDown() const {
    for (bool d : down) {
        if (d) return true;
    }
    return false;
}

void PointerButton(InputState& state, UiPointer& pointer, int b, bool down) {
    if (b < 0 || b >= kButtons) return;
    KeyboardState& keyboard = state.keyboard;
    const bool inKeyboard = keyboard.keyboardRect.Contains(pointer.x, pointer.y);
    const bool inField = keyboard.fieldRect.Contains(pointer.x, pointer.y);
    // The keyboard takes its presses through the contacts. A release whose
    // press the UI has seen always reaches it, wherever it lands: the UI
    // would otherwise hold the button down until the next click.
    const bool releaseOfUiPress = !down && pointer.down[b];
    if (keyboard.open && inKeyboard && !inField && !releaseOfUiPress) return;
    if (keyboard.open && !inKeyboard && !inField) keyboard.open = !down;
    if (down) {
        pointer.down[b] = true;
        state.releaseState[b] = 1;
    } else if (state.releaseState[b] == 1 || (pointer.down[b] && state.pointerMovedSinceFrame)) {
        // No frame has seen the press yet, or none has seen the button down
        // where the pointer is now (a drag's last move came with its
        // release): one frame sees it down first.
        state.releaseState[b] = 2;
    } else {
        pointer.down[b] = false;
    }
}

void ButtonReleaseStep(InputState& state, UiPointer& pointer) {
    state.pointerMovedSinceFrame = false;  // this frame sees the pointer where it is now
    for (int b = 0; b < kButtons; ++b) {
        switch (state.releaseState[b]) {
            case 2: state.releaseState[b] = 3; break;
            case 3:
                state.releaseState[b] = 0;
                pointer.down[b] = false;
                break;
            default: state.releaseState[b] = 0; break;
        }
    }
}

bool QuickPressInFlight(const InputState& state) {
    for (int step : state.releaseState) {
        if (step == 2 || step == 3) return true;
    }
    for (uint8_t step : state.keyReleaseState) {
        if (step == 2 || step == 3) return true;
    }
    for (const TouchContact& c : state.contacts) {
        if (c.releaseWaiting) return true;
    }
    return false;
}

void KeyEvent(InputState& state, bool* keysDown, int code, bool down) {
    if (code < 0 || code >= kKeys) return;
    uint8_t& step = state.keyReleaseState[code];
    if (down) {
        keysDown[code] = true;
        step = 1;
    } else if (step == 1) {
        step = 2;  // pressed since the last frame: the release waits for one
    } else {
        keysDown[code] = false;
        step = 0;
    }
}

void KeyReleaseStep(InputState& state, bool* keysDown) {
    for (int code = 0; code < kKeys; ++code) {
        uint8_t& step = state.keyReleaseState[code];
        switch (step) {
            case 0: break;
            case 2: step = 3; break;
            case 3:
                keysDown[code] = false;
                step = 0;
                break;
            default: step = 0; break;
        }
    }
}

namespace {

void ShiftOrderDown(InputState& state, int k) {
    for (int i = k; i + 1 < kContacts; ++i) state.contactOrder[i] = state.contactOrder[i + 1];
}

void ContactDown(InputState& state, int index, float x, float y) {
    TouchContact& c = state.contacts[index];
    c.previous = false;
    c.down = true;
    c.releaseWaiting = false;  // a second press before any frame looked: the frame sees one press
    c.x = x;
    c.y = y;
}

void ContactUp(InputState& state, int k, float x, float y) {
    int index = state.contactOrder[k];
    if (index < 0 || index >= kContacts) index = k;
    TouchContact& c = state.contacts[index];
    if (c.down && !c.previous) {
        // Down since the last frame ended: the next frame must still see it
        // down, or a quick tap would press no key. TouchLatch lifts it.
        c.releaseWaiting = true;
    } else {
        c.previous = true;
        c.down = false;
    }
    c.x = x;
    c.y = y;
    if (k < kContacts - 1) ShiftOrderDown(state, k);
}

// The contact record for a new touch input k: record k unless a finger
// still down drives it (an earlier finger left and the later ones moved
// down one input) or a lifted tap still waits for its frame, then the
// lowest record neither uses, so a new finger never takes over the record
// of a finger that holds a key or of a tap no frame has seen.
int FreeContactFor(const InputState& state, int k) {
    bool used[kContacts] = {false, false, false, false, false};
    for (int i = 0; i < k; ++i) {
        const int c = state.contactOrder[i];
        if (c >= 0 && c < kContacts) used[c] = true;
    }
    for (int c = 0; c < kContacts; ++c) used[c] = used[c] || state.contacts[c].releaseWaiting;
    if (!used[k]) return k;
    for (int c = 0; c < kContacts; ++c) {
        if (!used[c]) return c;
    }
    return k;
}

// The UI pointer to (x, y); a move is remembered until the next frame begins.
void MovePointer(InputState& state, UiPointer& pointer, float x, float y) {
    if (x != pointer.x || y != pointer.y) state.pointerMovedSinceFrame = true;
    pointer.x = x;
    pointer.y = y;
}

int FingerIndex(const InputState& state, int64_t fingerId) {
    for (int k = 0; k < state.fingerCount; ++k) {
        if (state.fingers[k] == fingerId) return k;
    }
    return -1;
}

}  // namespace

void MouseMove(InputState& state, UiPointer& pointer, float x, float y) {
    MovePointer(state, pointer, x, y);
    // A lifted tap no frame has seen stays where it landed.
    if (state.contacts[0].releaseWaiting) return;
    state.contacts[0].x = x;
    state.contacts[0].y = y;
}

void MouseButtonDown(InputState& state, UiPointer& pointer, int b, float x, float y) {
    if (b < 0 || b >= kButtons) return;
    MovePointer(state, pointer, x, y);
    PointerButton(state, pointer, b, true);
    state.contactOrder[b] = b;
    ContactDown(state, b, x, y);
}

void MouseButtonUp(InputState& state, UiPointer& pointer, int b, float x, float y) {
    if (b < 0 || b >= kButtons) return;
    MovePointer(state, pointer, x, y);
    PointerButton(state, pointer, b, false);
    ContactUp(state, b, x, y);
}

bool TouchDown(InputState& state, UiPointer& pointer, int64_t fingerId, float x, float y) {
    if (FingerIndex(state, fingerId) >= 0 || state.fingerCount >= kContacts) return false;
    const int k = state.fingerCount++;
    state.fingers[k] = fingerId;
    state.contactOrder[k] = FreeContactFor(state, k);
    ContactDown(state, state.contactOrder[k], x, y);
    if (k == 0) {
        MovePointer(state, pointer, x, y);
        PointerButton(state, pointer, 0, true);
    }
    return true;
}

bool TouchUp(InputState& state, UiPointer& pointer, int64_t fingerId, float x, float y) {
    const int k = FingerIndex(state, fingerId);
    if (k < 0) return false;
    ContactUp(state, k, x, y);
    for (int i = k; i + 1 < state.fingerCount; ++i) state.fingers[i] = state.fingers[i + 1];
    --state.fingerCount;
    if (k == 0) {
        state.pointerPark = 1;
        MovePointer(state, pointer, x, y);
        PointerButton(state, pointer, 0, false);
    }
    return true;
}

bool TouchMove(InputState& state, UiPointer& pointer, int64_t fingerId, float x, float y) {
    const int k = FingerIndex(state, fingerId);
    if (k < 0) return false;
    int c = state.contactOrder[k];
    if (c < 0 || c >= kContacts) c = k;
    state.contacts[c].x = x;
    state.contacts[c].y = y;
    if (k == 0) MovePointer(state, pointer, x, y);
    return true;
}

void TouchLatch(InputState& state) {
    for (TouchContact& c : state.contacts) {
        c.previous = c.down;
        if (c.releaseWaiting) {  // this frame saw the tap down; the next sees it released
            c.down = false;
            c.releaseWaiting = false;
        }
    }
}

bool PointerParkStep(InputState& state) {
    if (state.pointerPark <= 0) return false;
    if (state.pointerPark == 2) {
        state.pointerPark = 0;
        return true;
    }
    ++state.pointerPark;
    return false;
}

}  // namespace input
