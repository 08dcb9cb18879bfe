/*
 * Draws a spinning spiral galaxy of additive, textured particle quads. Init builds the sprite
 * texture, a vertex buffer whose z, rhw and texture coordinates are written once, the particles
 * from a fixed sequence of random draws, and the corner cosine table. Init must succeed before
 * Draw, and the destructor releases whatever Init managed to create. Each Draw turns the disc,
 * moves and rolls the camera, and composes placement, view and projection into one matrix. It then
 * projects the particles batch by batch into alternating halves of the buffer and advances each
 * particle's stored phase.
 */
#include "effects/galaxy.h"

#include "data/embedded.h"
#include "platform/d3d8/d3d8_globals.h"
#include "runtime/frame_clock.h"
#include "runtime/heap.h"
#include "runtime/random.h"

namespace {

constexpr int32_t SPRITE_SIZE = 32;       // texels a side, R5G6B5
constexpr float GALAXY_RADIUS = 750.0f;   // units; the rim
constexpr float CORNER_LENGTH = 20000.0f; // sprite half-diagonal at Z = 1, in pixels
// With u in [0, 1], RandomTangent's tan(u x this / 4) runs from 0 to 6, so scaling by m / 6 keeps
// radii within 0..m.
constexpr double ATAN_6_TIMES_4 = 5.622590065002441;
constexpr float SPIN_SCALE = 325.9494f;            // 2048 / 2 pi: radians per second to table units
constexpr float DEPTH_SCALE = 1.0002000331878662f; // far / (far - near), near 1, far about 5000
constexpr double HALF_FOV = 0.3926990032196045;    // pi / 8: pi / 4 across 640 pixels

// Texture coordinates of a quad's six vertices: triangles (0, 1, 2) and (3, 4, 5).
constexpr float QUAD_UV[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};

// A float in [0, 1] as long as RandomNext stays within 0..32767.
float RandomUnit() { return (float)((double)RandomNext() / 32767.0); }

void BuildProjection(Matrix4* p)
{
    // Half the 640-pixel width spans HALF_FOV: 320 / tan(pi / 8) gives a focal length of about
    // 772.5 pixels.
    const float focal = (float)(320.0 / Tan(HALF_FOV));
    float* m = p->m;
    m[0] = focal, m[1] = 0, m[2] = 0, m[3] = 0;
    m[4] = 0, m[5] = focal, m[6] = 0, m[7] = 0;
    // Row vectors: depth lands in w, and z' = DEPTH_SCALE x (depth - 1), so z' is 0 at depth 1.
    m[8] = 0, m[9] = 0, m[10] = DEPTH_SCALE, m[11] = 1;
    m[12] = 0, m[13] = 0, m[14] = -DEPTH_SCALE, m[15] = 0;
}

// The disc turns about its own z axis and sits 200 units left of the camera's target.
void BuildPlacement(Matrix4* w, float angle)
{
    const float c = (float)Cos(angle);
    const float s = (float)Sin(angle);
    float* m = w->m;
    m[0] = c, m[1] = s, m[2] = 0;
    m[4] = -s, m[5] = c, m[6] = 0;
    m[8] = 0, m[9] = 0, m[10] = 1;
    // Row vectors put the translation in the last row, applied after the rotation.
    m[12] = -200, m[13] = 0, m[14] = 0;
}

void SetDrawState(IDirect3DDevice8* device, IDirect3DTexture8* texture, IDirect3DVertexBuffer8* buffer)
{
    // With Z writes off and ONE/ONE blending, sprites add up in any order; the texel is multiplied
    // by the vertex colour.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    // Disabling stage 1 leaves stage 0's modulated result as the output.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // Every galaxy triangle winds counter-clockwise on screen: culling must be off.
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetStreamSource(0, buffer, sizeof(ColorTexVertex));
    device->SetVertexShader(COLOR_TEX_VERTEX_FVF);
}

} // namespace

// Equals m x (1 - sqrt(1 - u)), a value in [0, m] most often near 0; for m = 30, u = 0.75 gives
// 15.
float RandomTriangular(float m)
{
    const double u = (double)RandomNext() / 32767.0;
    const double mm = (double)m * (double)m;
    return (float)((double)m - Sqrt(mm - 2.0 * (u * mm / 2.0)));
}

// Radii crowd the centre: for m = 750, u = 0.5 gives tan(atan 6 / 2) x 125, about 106.
float RandomTangent(float m)
{
    const double u = (double)RandomNext() / 32767.0;
    return (float)(Tan(u * ATAN_6_TIMES_4 / 4.0) * (double)m / 6.0);
}

void Camera::BuildView()
{
    Vec3 f = {eye.x - target.x, eye.y - target.y, eye.z - target.z};
    Vec3::Normalize(&f);
    const Vec3 up = {0, 0, 1};
    Vec3 xa, ya;
    // xa is up x f, so the eye must never sit straight above or below the target.
    Vec3::Cross(&xa, up, f);
    Vec3::Normalize(&xa);
    Vec3::Cross(&ya, f, xa);

    const float c = (float)Cos(roll);
    const float s = (float)Sin(roll);
    Matrix4 rollMatrix;
    float* r = rollMatrix.m;
    r[0] = c, r[1] = s, r[2] = 0;
    r[4] = -s, r[5] = c, r[6] = 0;
    r[8] = 0, r[9] = 0, r[10] = 1;
    r[12] = 0, r[13] = 0, r[14] = 0;
    // The rows hold the camera's basis in world space and the last row holds the eye, making a
    // camera-to-world matrix that InvertRigid turns into world-to-camera.
    Matrix4 axes;
    float* a = axes.m;
    a[0] = xa.x, a[1] = xa.y, a[2] = xa.z;
    a[4] = ya.x, a[5] = ya.y, a[6] = ya.z;
    a[8] = f.x, a[9] = f.y, a[10] = f.z;
    a[12] = 0, a[13] = 0, a[14] = 0;
    Matrix4 cameraToWorld;
    Matrix4::Multiply(rollMatrix, &cameraToWorld, axes);
    cameraToWorld.m[12] = eye.x;
    cameraToWorld.m[13] = eye.y;
    cameraToWorld.m[14] = eye.z;
    cameraToWorld.m[15] = 1;
    view = cameraToWorld;
    Matrix4::InvertRigid(&view);
    // f points back at the eye; depth grows away from it.
    view.m[2] = -view.m[2];
    view.m[6] = -view.m[6];
    view.m[10] = -view.m[10];
    view.m[14] = -view.m[14];
}

GalaxyEffect::GalaxyEffect()
{
    // Init sizes the particle array by count, and Draw's batch loop runs over it.
    count = GALAXY_PARTICLES;
    angle = 0;
    vertexBuffer = nullptr;
    particles = nullptr;
    spriteTexture = nullptr;
}

GalaxyEffect::~GalaxyEffect()
{
    MemFree(particles);
    if (spriteTexture != nullptr)
        spriteTexture->Release();
    if (vertexBuffer != nullptr)
        vertexBuffer->Release();
}

int32_t GalaxyEffect::Init()
{
    // Returning early leaves any created resource to the destructor; a failed texture upload
    // leaves spriteTexture null.
    if (CreateTextureFromPixels(data_galaxy_sprite_bin, &spriteTexture, SPRITE_SIZE, SPRITE_SIZE, D3DFMT_R5G6B5) != 0)
        return -1;
    if (FAILED(g_device->CreateVertexBuffer(GALAXY_BUFFER_BYTES, D3DUSAGE_WRITEONLY, COLOR_TEX_VERTEX_FVF,
                                            D3DPOOL_DEFAULT, &vertexBuffer)))
        return -1;

    // The fixed part of every vertex is written once; a frame writes positions and colours.
    BYTE* bytes = nullptr;
    if (FAILED(vertexBuffer->Lock(0, GALAXY_BUFFER_BYTES, &bytes, D3DLOCK_DISCARD)))
        return -1;
    ColorTexVertex* vertex = (ColorTexVertex*)bytes;
    // Vertex i takes corner i % 6 of its six-vertex quad.
    for (uint32_t i = 0; i < GALAXY_BUFFER_BYTES / sizeof(ColorTexVertex); i++) {
        vertex[i].z = 0;
        vertex[i].rhw = 1;
        vertex[i].u = QUAD_UV[i % 6][0];
        vertex[i].v = QUAD_UV[i % 6][1];
    }
    vertexBuffer->Unlock();

    particles = (Particle*)MemAlloc((uint32_t)count * (uint32_t)sizeof(Particle));
    if (particles == nullptr)
        return -1;

    // Nine draws a particle, in this order: the layout depends on it.
    for (int32_t i = 0; i < count; i++) {
        Particle& p = particles[i];
        const float r = RandomTangent(GALAXY_RADIUS);
        const float side = (RandomNext() & 1) ? 1.0f : -1.0f;
        const float jitter = RandomTriangular(30.0f) * side; // degrees
        const int32_t arm = RandomNext() % 5;
        // Arms wind 0.6 degree per unit of radius and stand 72 degrees apart.
        const double theta = (0.6 * r + arm * 360.0 / 5.0 + jitter) * 3.141592 / 180.0;
        p.x = (float)(Cos(theta) * r);
        p.y = (float)(Sin(theta) * r);
        const float t = GALAXY_RADIUS - r;
        // Thickness is within plus or minus t / 10: 75 units at the centre, none at the rim.
        p.z = (float)(((double)RandomUnit() - 0.5) * t * 150.0 / 750.0);
        const double level = (double)t / 750.0;
        const uint32_t red = (uint32_t)RoundToInt(level * 255.0);
        // Green and blue come out at 0.75 to 1 times the red level; red fills both the alpha and
        // the red byte.
        const uint32_t greenBlue = (uint32_t)RoundToInt(((double)RandomUnit() + 3.0) * 0.25 * level * 255.0);
        p.color = (red << 24) | (red << 16) | (greenBlue << 8) | greenBlue;
        p.phase = RandomUnit() * 2047.0f;
        const float u = RandomUnit();
        const float sign = (RandomNext() & 1) ? -SPIN_SCALE : SPIN_SCALE;
        // Magnitude 0.2 to 1.2 radians per second, in table units per second, turning either way.
        p.spin = (u + 0.2f) * sign;
    }

    BuildCosineTable(cornerTable, GALAXY_CORNER_ENTRIES, CORNER_LENGTH);
    return 0;
}

void GalaxyEffect::Draw()
{
    const float dt = FrameSeconds();
    angle = angle - dt * 0.1f;

    Camera camera;
    // The eye swings between y = -900 and -700 at height 400; roll stays within plus or minus 0.3
    // radian.
    camera.eye = {0, (float)(Cos(1.7f * angle) * 100.0 - 800.0), 400};
    camera.target = {0, 0, 0};
    camera.roll = (float)(Sin(0.97f * angle) * Cos(-1.17f * angle) * 0.3);
    camera.BuildView();

    Matrix4 projection, placement, viewProjection, m;
    BuildProjection(&projection);
    BuildPlacement(&placement, angle);
    Matrix4::Multiply(camera.view, &viewProjection, projection);
    // m takes a particle's disc position through placement, view and projection in one product.
    Matrix4::Multiply(placement, &m, viewProjection);
    const float* e = m.m;

    IDirect3DDevice8* device = g_device;
    SetDrawState(device, spriteTexture, vertexBuffer);

    // Three batches into halves 0, 1, 0: a half is drawn before it is written again.
    for (int32_t batch = 0; batch < count / GALAXY_BATCH; batch++) {
        const uint32_t half = (uint32_t)batch & 1;
        BYTE* bytes = nullptr;
        // A failed lock skips only this batch's sprites for the frame.
        if (FAILED(vertexBuffer->Lock(half * GALAXY_HALF_BYTES, GALAXY_HALF_BYTES, &bytes, 0)))
            continue;
        ColorTexVertex* v = (ColorTexVertex*)bytes;
        Particle* p = particles + batch * GALAXY_BATCH;
        for (int32_t i = 0; i < GALAXY_BATCH; i++, p++, v += 6) {
            const float x = p->x * e[0] + p->y * e[4] + p->z * e[8] + e[12];
            const float y = p->x * e[1] + p->y * e[5] + p->z * e[9] + e[13];
            // The divisor is the third column, 1.0002 x (depth - 1), not the fourth.
            const float z = p->x * e[2] + p->y * e[6] + p->z * e[10] + e[14];
            const float rz = 1.0f / z;
            const float sx = rz * x + 320.0f;
            const float sy = 240.0f - rz * y;
            // Two's complement AND wraps a negative phase too: -1 selects 2047.
            const int32_t k = (int32_t)RoundToInt(p->phase) & (GALAXY_CORNER_TURN - 1);
            const float a = rz * cornerTable[k];
            const float b = rz * cornerTable[k + GALAXY_CORNER_TURN / 4];
            // (a, b), (b, -a), (-b, a) and (-a, -b) are the corners of a square turned by the
            // phase, so the two triangles share the diagonal from corner 1 to corner 2. The
            // half-diagonal is CORNER_LENGTH / z: at z near 900 it is about 22 pixels.
            v[0].x = sx + a, v[0].y = sy + b;
            v[1].x = sx + b, v[1].y = sy - a;
            v[2].x = sx - b, v[2].y = sy + a;
            v[3].x = sx + b, v[3].y = sy - a;
            v[4].x = sx - a, v[4].y = sy - b;
            v[5].x = sx - b, v[5].y = sy + a;
            // Flat shading takes each triangle's first vertex; the others' colours never matter.
            v[0].diffuse = p->color;
            v[3].diffuse = p->color;
            // The phase advances after use, so this frame draws the previous phase.
            p->phase = p->phase + dt * p->spin;
        }
        vertexBuffer->Unlock();
        // Each particle is two triangles, starting at this half's first vertex.
        device->DrawPrimitive(D3DPT_TRIANGLELIST, half * GALAXY_HALF_VERTICES, GALAXY_BATCH * 2);
    }
}
