#pragma once
// The galaxy: 768 additive sprites in a five-armed spiral disc, seen by a swaying
// camera, transformed and projected on the CPU and drawn as pre-transformed quads
// (three batches of 256 into alternating halves of one 512-quad buffer). Main thread
// only; Draw allocates nothing.
#include <cstdint>

#include "effects/effect_helpers.h"
#include "effects/math3d.h"
#include "platform/d3d8/d3d8.h"

constexpr int32_t GALAXY_PARTICLES = 768;
constexpr int32_t GALAXY_BATCH = 256;                  // particles per draw
constexpr int32_t GALAXY_CORNER_TURN = COS_TABLE_TURN; // table units to a full turn
constexpr int32_t GALAXY_CORNER_ENTRIES = 2560;        // a turn plus a quarter, so k + 512 stays inside
constexpr uint32_t GALAXY_BUFFER_BYTES = 86016;        // 512 quads x 6 vertices x 28 bytes
constexpr uint32_t GALAXY_HALF_BYTES = 43008;          // 256 quads
constexpr uint32_t GALAXY_HALF_VERTICES = 1536;

// One sprite, in the galaxy's own frame (disc in x-y, z its thickness).
struct Particle {
    float x, y, z;
    uint32_t color; // D3DCOLOR, 0xAARRGGBB
    float phase;    // rotation in table units (2048 a turn), never wrapped
    float spin;     // phase units per second
};
static_assert(sizeof(Particle) == 24);

// The view of one frame: world-to-view with x right, y up, z the depth ahead.
struct Camera {
    Vec3 eye;
    Vec3 target;
    float roll; // radians about the viewing axis
    Matrix4 view;
    void BuildView();
};

// u = RandomNext() / 32767; m * (1 - sqrt(1 - u)): density falling linearly from 0 to m.
float RandomTriangular(float m);
// tan(u * atan(6)) * m / 6: in [0, m), crowded towards 0.
float RandomTangent(float m);

struct GalaxyEffect {
    int32_t count;
    float cornerTable[GALAXY_CORNER_ENTRIES]; // 20000 x cos(turn x i / 2048): half-diagonal in pixels at Z = 1
    float angle;                              // radians
    IDirect3DVertexBuffer8* vertexBuffer;
    Particle* particles;
    IDirect3DTexture8* spriteTexture;

    GalaxyEffect();  // in zeroed storage: count = 768, angle = 0, nothing owned yet
    ~GalaxyEffect(); // releases what exists, also after a failed Init
    int32_t Init();  // 0, or -1 on failure
    void Draw();
};
