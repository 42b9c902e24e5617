/*
 * Turns the searching screen's camera model and draws it. AdvanceTurningAngle moves the angle at a
 * speed that depends on where the model faces. SearchingSceneMatrices builds the model, view and
 * projection matrices from that angle and the client size. DrawSearchingScene measures the time
 * since its previous call through a SearchingSceneState, writes the matrices and the light into
 * every model part and submits each part under the device lock. The AppState overload keeps a
 * single static state, so the turning carries on from frame to frame.
 */
#include "UI/Start/SearchingScene.h"

#include <cmath>

#include "App/AppState.h"
#include "Platform/GraphicsGL/GC.h"
#include "Platform/GraphicsGL/Model.h"

namespace ui {

namespace {

// Clip-plane distances used only by projection terms 10 and 14.
constexpr float kPi = 3.14159265358979323846f;
constexpr float kNear = 0.1f;
constexpr float kFar = 1000.0f;

struct Vec3 {
    float x, y, z;
};

// Operand order sets the handedness: LookAt relies on Cross(up, z) pointing right and Cross(z, x)
// pointing up.
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// A zero vector stays zero.
Vec3 Normalise(Vec3 v) {
    const float l = std::sqrt(Dot(v, v));
    return l > 0.0f ? Vec3{v.x / l, v.y / l, v.z / l} : v;
}

// Right-handed look-at, row vectors.
void LookAt(Vec3 eye, Vec3 target, Vec3 up, float out[16]) {
    // z points from the target back to the eye, so the camera looks down -z. For the eye (0, 1.2,
    // 4) and the origin, z is about (0, 0.287, 0.958).
    const Vec3 z = Normalise({eye.x - target.x, eye.y - target.y, eye.z - target.z});
    // Precondition: up must not be parallel to eye - target, or x becomes the zero vector and the
    // basis collapses.
    const Vec3 x = Normalise(Cross(up, z));
    const Vec3 y = Normalise(Cross(z, x));
    // The axes go into columns and the translation into the last row, so a point maps as p * M
    // with row vectors.
    const float m[16] = {x.x, y.x, z.x, 0.0f,  //
                         x.y, y.y, z.y, 0.0f,  //
                         x.z, y.z, z.z, 0.0f,  //
                         -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1.0f};
    for (int i = 0; i < 16; ++i) out[i] = m[i];
}

}  // namespace

float AdvanceTurningAngle(float angle, float dtSeconds) {
    // c is (1 - cos angle) / 2: 0 at angle 0 and 1 at pi. The speed blends 0.3 pi rad/s and 0.1 pi
    // rad/s by c. At angle 0 with dt = 1/60 s the angle grows by about 0.0157 rad.
    const float c = 0.5f - 0.5f * std::cos(angle);
    angle += kPi * dtSeconds * (0.3f * (1.0f - c) + 0.1f * c);
    // Subtracts whole turns toward zero with trunc, so 6.5 becomes about 0.217 and -6.5 becomes
    // about -0.217.
    return angle - 2.0f * kPi * std::trunc(angle / (2.0f * kPi));
}

SceneMatrices SearchingSceneMatrices(float angle, int width, int height) {
    SceneMatrices m{};
    // Model: stand the camera up (a quarter turn about x), then turn it about
    // the vertical axis.
    GL::Orientation o;
    GL::ResetOrientation(o);
    // In float these are only nearly 0 and 1, so the quarter turn is approximate.
    const float c = std::cos(kPi / 2), s = std::sin(kPi / 2);
    for (int i = 0; i < 3; ++i) {
        // Both old rows are read before either is written, because each new row mixes both. With c
        // = 0 and s = 1, row 1 takes row 2 and row 2 takes minus row 1.
        const float r1 = o.m[1][i], r2 = o.m[2][i];
        o.m[1][i] = c * r1 + s * r2;
        o.m[2][i] = c * r2 - s * r1;
    }
    const float up[3] = {0.0f, 1.0f, 0.0f};
    GL::RotateOrientation(o, up, -angle);
    GL::OrientationMatrix(o, m.model);

    // The eye sits 4 units out and 1.2 units up, looking slightly down at the model at the origin.
    LookAt({0.0f, 1.2f, 4.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, m.view);

    // Projection: the model sits a quarter of the screen above the centre
    // (the -0.25), leaving the lower part for the searching text.
    const float aspect = height > 0 ? float(width) / float(height) : 1.0f;
    // 1.25 is the focal scale (tan of the half angle 0.8, about 77 degrees across). Multiplying
    // the y term by the aspect fixes the horizontal view: at 1920 x 1080 it is about 2.22.
    m.projection[0] = 1.25f;
    m.projection[5] = 1.25f * aspect;
    // Row 2, column 1: y_clip gains -0.25 z. With w = -z this adds 0.25 to normalised y at every
    // depth.
    m.projection[9] = -0.25f;
    // These two terms are the usual OpenGL perspective depth, mapping -kNear..-kFar to -1..1.
    m.projection[10] = -(kFar + kNear) / (kFar - kNear);
    // Makes w = -z, the perspective divide.
    m.projection[11] = -1.0f;
    m.projection[14] = -2.0f * kFar * kNear / (kFar - kNear);
    return m;
}

void DrawSearchingScene(GL::GC* gc, std::mutex& deviceLock, std::vector<GL::ModelPart>& parts, double runSeconds,
                        int width, int height, SearchingSceneState& state) {
    if (gc == nullptr || width <= 0 || height <= 0) return;
    // The first call uses dt = 0, so the model does not jump by the whole run time.
    const float dt = state.drawn ? float(runSeconds - state.lastSeconds) : 0.0f;
    state.drawn = true;
    // The raw time is stored, so a clock step backwards only stalls one frame; the clamp below
    // then keeps the angle from turning back.
    state.lastSeconds = runSeconds;
    state.angle = AdvanceTurningAngle(state.angle, dt > 0.0f ? dt : 0.0f);
    const SceneMatrices m = SearchingSceneMatrices(state.angle, width, height);
    // Every part gets the same matrices and light. The lock is held only around each DrawModel, so
    // other threads can take the device between parts.
    for (GL::ModelPart& part : parts) {
        for (int i = 0; i < 16; ++i) {
            part.model[i] = m.model[i];
            part.view[i] = m.view[i];
            part.projection[i] = m.projection[i];
        }
        for (int i = 0; i < 3; ++i) part.light[i] = kSearchingLight[i];
        std::lock_guard<std::mutex> lock(deviceLock);
        gc->DrawModel(part);
    }
}

void DrawSearchingScene(AppState& app) {
    // One state for the process: the angle persists across calls and across returns to this
    // screen.
    static SearchingSceneState state;
    DrawSearchingScene(app.gc, app.deviceLock, GL::CameraModel(), app.RunSeconds, app.ClientWidth, app.ClientHeight,
                       state);
}

}  // namespace ui
