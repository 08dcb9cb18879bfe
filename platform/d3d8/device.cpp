/*
 * Implements the software device. CreateSoftDevice allocates the colour, depth and xrgb buffers,
 * starts the presenter and makes the new device the one FlushPendingDraws runs. The Set* calls
 * only store state and take references. DrawPrimitive and DrawPrimitiveUP check the bytes on offer
 * and pass them to Draw, which converts each FVF vertex into scratch, folds the stage-0 and render
 * state into a RasterState through BuildState, and records both with QueueDraw. Present has the
 * queue convert the target into xrgb, runs it, and passes xrgb to the presenter.
 */
#include "platform/d3d8/software_device.h"

#include <cstdlib>
#include <cstring>

#include "platform/d3d8/presenter.h"
#include "platform/raster/raster_queue.h"

// The device validates every call, keeps the platform's render and texture-stage state
// tables with their documented defaults, and turns each draw into one RasterState plus
// an array of RasterVertex. Only pre-transformed vertices (XYZRHW) are drawn; lighting,
// fog, alpha test, specular and dithering are never used by the program and are ignored.
// Clears and draws are recorded and rasterized in parallel bands when the frame must be
// complete: at Present, before a texture changes or is freed, and at release, or earlier
// when the queue reaches its bound. A draw the queue cannot store returns E_OUTOFMEMORY.

namespace {

// Bits 1 to 3 hold the position type; once masked, they must equal D3DFVF_XYZRHW.
constexpr DWORD FVF_POSITION_MASK = 0x00E;
// Point size and specular are skipped over, 4 bytes each, when Draw locates the diffuse and
// texture fields.
constexpr DWORD FVF_PSIZE = 0x020;
constexpr DWORD FVF_SPECULAR = 0x080;
constexpr DWORD DEFAULT_MAX_TEXTURE = 2048;
// The number of scratch vertices reserved at creation, and the size that doubling starts from.
constexpr uint32_t INITIAL_SCRATCH = 4096;

struct SoftDevice;
// The device whose recorded work FlushPendingDraws runs (the program has one at a time).
SoftDevice* s_liveDevice = nullptr;

// Owns its target buffers, xrgb and scratch, and holds one reference to each bound texture, to the
// bound stream and to the IDirect3D8 that created it.
struct SoftDevice final : IDirect3DDevice8 {
    ULONG refs = 1;
    IDirect3D8* d3d = nullptr;
    Presenter* presenter = nullptr;
    RasterTarget target{};
    // The 32-bit copy of the target that Present fills and passes to the presenter.
    uint32_t* xrgb = nullptr;
    // Indexed by the raw state and stage-type values; zero-initialised, then SetDefaults writes
    // the defaults.
    DWORD renderStates[D3DRS_COUNT] = {};
    DWORD stageStates[D3D_MAX_TEXTURE_STAGES][D3DTSS_COUNT] = {};
    SoftTexture* textures[D3D_MAX_TEXTURE_STAGES] = {};
    SoftVertexBuffer* stream = nullptr;
    UINT streamStride = 0;
    DWORD fvf = 0;
    // One vertex array reused by every draw; ReserveScratch grows it, and nothing shrinks it.
    RasterVertex* scratch = nullptr;
    uint32_t scratchCapacity = 0;
    // Only BeginScene and EndScene look at this; draws and Present work inside or outside a scene.
    bool inScene = false;
    // Holds the recorded clears and draws; its target points at this device's target from creation
    // on.
    RasterQueue queue;

    ~SoftDevice() override = default;

    void SetDefaults()
    {
        DWORD* rs = renderStates;
        rs[D3DRS_ZENABLE] = D3DZB_TRUE; // with an automatic depth buffer
        rs[D3DRS_FILLMODE] = 3;         // solid
        rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
        rs[D3DRS_ZWRITEENABLE] = TRUE;
        rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
        rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
        rs[D3DRS_CULLMODE] = D3DCULL_CCW;
        rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
        rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
        rs[D3DRS_LIGHTING] = TRUE;
        rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
        for (uint32_t s = 0; s < D3D_MAX_TEXTURE_STAGES; ++s) {
            DWORD* ts = stageStates[s];
            // Only stage 0 starts by modulating the texture with the diffuse colour and taking
            // alpha from the texture; later stages start disabled.
            ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
            ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
            ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
            ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
            ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
            ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
            // Stage s reads coordinate set s.
            ts[D3DTSS_TEXCOORDINDEX] = s;
            ts[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
            ts[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
            ts[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
            ts[D3DTSS_MINFILTER] = D3DTEXF_POINT;
            ts[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
        }
    }

    void Destroy()
    {
        // Recorded work runs first, since it may read the textures and buffers released below.
        RunRasterQueue(&queue);
        // Cleared only while this is still the live device, so a newer device's registration
        // survives.
        if (s_liveDevice == this)
            s_liveDevice = nullptr;
        for (SoftTexture*& t : textures) {
            if (t)
                t->Release();
            t = nullptr;
        }
        if (stream)
            stream->Release();
        stream = nullptr;
        // Also reached when CreateSoftDevice fails after starting the presenter, which undoes that
        // start; buffers that were never allocated are null, and free ignores them.
        if (presenter)
            presenter->Stop();
        std::free(target.color);
        std::free(target.depth);
        std::free(xrgb);
        std::free(scratch);
        // Released last; the device took this reference when it was created.
        if (d3d)
            d3d->Release();
    }

    ULONG AddRef() override { return ++refs; }
    ULONG Release() override
    {
        const ULONG left = --refs;
        if (left == 0) {
            Destroy();
            delete this;
        }
        return left;
    }

    HRESULT GetDeviceCaps(D3DCAPS8* caps) override
    {
        if (!caps)
            return D3DERR_INVALIDCALL;
        // Capabilities come from the adapter that made the device, so a scripted adapter's limits
        // apply here too.
        HRESULT hr = d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, caps);
        if (FAILED(hr))
            return hr;
        return D3D_OK;
    }

    HRESULT Clear(DWORD rectCount, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) override
    {
        // Any bit outside target, depth and stencil is an invalid call; there is no stencil
        // buffer, and the stencil value is ignored.
        if (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))
            return D3DERR_INVALIDCALL;
        // Clearing depth needs a depth buffer, which exists only with EnableAutoDepthStencil.
        if ((flags & D3DCLEAR_ZBUFFER) && !target.depth)
            return D3DERR_INVALIDCALL;
        // No rectangles means the whole target, recorded like a draw so that the clear keeps its
        // place in the queue.
        if (rectCount == 0 || !rects) {
            if (flags & D3DCLEAR_TARGET)
                QueueClearColor(&queue, color);
            if (flags & D3DCLEAR_ZBUFFER)
                QueueClearDepth(&queue, z);
            return D3D_OK;
        }
        // Running the queue first keeps the order: draws recorded earlier land before these direct
        // writes.
        RunRasterQueue(&queue); // rectangles are filled here and now
        // D3DCOLOR is 0xAARRGGBB, so 0x00FF8000 becomes red 1.0, green 128/255 and blue 0 before
        // packing into the target's format; alpha is dropped.
        const uint32_t packed = PackTargetColor(target.format, ((color >> 16) & 255) / 255.0f,
                                                ((color >> 8) & 255) / 255.0f, (color & 255) / 255.0f);
        if (flags & D3DCLEAR_ZBUFFER)
            target.depthUniform = false; // written directly below
        for (DWORD i = 0; i < rectCount; ++i) {
            // Clipped to the target: negative starts become 0, ends past the edge become the width
            // or height, and an empty or inverted rectangle writes nothing.
            LONG x1 = rects[i].x1 < 0 ? 0 : rects[i].x1, y1 = rects[i].y1 < 0 ? 0 : rects[i].y1;
            LONG x2 = rects[i].x2 > target.width ? target.width : rects[i].x2;
            LONG y2 = rects[i].y2 > target.height ? target.height : rects[i].y2;
            for (LONG y = y1; y < y2; ++y) {
                for (LONG x = x1; x < x2; ++x) {
                    const size_t at = (size_t)y * target.width + x;
                    if (flags & D3DCLEAR_TARGET) {
                        // RGB565 pixels are 2 bytes, so the packed value is truncated to 16 bits
                        // there.
                        if (target.format == TARGET_RGB565)
                            ((uint16_t*)target.color)[at] = (uint16_t)packed;
                        else
                            ((uint32_t*)target.color)[at] = packed;
                    }
                    if (flags & D3DCLEAR_ZBUFFER)
                        target.depth[at] = z;
                }
            }
        }
        return D3D_OK;
    }

    HRESULT BeginScene() override
    {
        if (inScene)
            return D3DERR_INVALIDCALL;
        inScene = true;
        return D3D_OK;
    }
    HRESULT EndScene() override
    {
        if (!inScene)
            return D3DERR_INVALIDCALL;
        inScene = false;
        return D3D_OK;
    }

    HRESULT Present(const RECT*, const RECT*, HWND, const void*) override
    {
        // The conversion is queued behind the pending work, so once the queue has run, xrgb shows
        // the complete frame.
        QueueTargetToXrgb(&queue, xrgb);
        RunRasterQueue(&queue);
        // Without a presenter, the frame is still completed and D3D_OK is returned.
        if (presenter)
            presenter->Present(xrgb, target.width, target.height);
        return D3D_OK;
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override
    {
        // Any value below D3DRS_COUNT is stored, including states the device never reads.
        if ((uint32_t)state >= D3DRS_COUNT)
            return D3DERR_INVALIDCALL;
        renderStates[state] = value;
        return D3D_OK;
    }

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override
    {
        if (stage >= D3D_MAX_TEXTURE_STAGES || (uint32_t)type >= D3DTSS_COUNT)
            return D3DERR_INVALIDCALL;
        stageStates[stage][type] = value;
        return D3D_OK;
    }

    HRESULT SetTexture(DWORD stage, IDirect3DTexture8* texture) override
    {
        if (stage >= D3D_MAX_TEXTURE_STAGES)
            return D3DERR_INVALIDCALL;
        SoftTexture* t = static_cast<SoftTexture*>(texture);
        // The new texture is referenced before the old one is released, so binding the texture
        // already bound never drops its count to zero.
        if (t)
            t->AddRef();
        if (textures[stage])
            textures[stage]->Release();
        textures[stage] = t;
        return D3D_OK;
    }

    HRESULT SetStreamSource(UINT streamNumber, IDirect3DVertexBuffer8* buffer, UINT stride) override
    {
        if (streamNumber != 0)
            return D3DERR_INVALIDCALL; // one stream is all the FVF path reads
        SoftVertexBuffer* vb = static_cast<SoftVertexBuffer*>(buffer);
        // Same reference order as SetTexture; the stride is stored as given and checked at draw
        // time.
        if (vb)
            vb->AddRef();
        if (stream)
            stream->Release();
        stream = vb;
        streamStride = stride;
        return D3D_OK;
    }

    HRESULT SetVertexShader(DWORD handle) override
    {
        // Stored unchecked; Draw rejects formats whose position type is not XYZRHW.
        fvf = handle;
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override
    {
        if (!stream || streamStride == 0)
            return D3DERR_INVALIDCALL;
        // Byte offset of the first vertex, computed in 64 bits so that startVertex times stride
        // cannot wrap; Draw checks the rest against the bytes left after it.
        const uint64_t start = (uint64_t)startVertex * streamStride;
        if (start > stream->length)
            return D3DERR_INVALIDCALL;
        return Draw(type, primitiveCount, stream->bytes + start, streamStride, stream->length - start);
    }

    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) override
    {
        if (!vertices || stride == 0)
            return D3DERR_INVALIDCALL;
        // UINT64_MAX tells Draw the length is unknown, so the size check is skipped for caller
        // memory.
        const HRESULT hr = Draw(type, primitiveCount, (const uint8_t*)vertices, stride, UINT64_MAX);
        // As documented: stream 0 is unbound after a draw from user memory.
        if (stream)
            stream->Release();
        stream = nullptr;
        streamStride = 0;
        return hr;
    }

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture8** texture) override
    {
        if (!texture)
            return D3DERR_INVALIDCALL;
        *texture = nullptr;
        D3DCAPS8 caps;
        GetDeviceCaps(&caps);
        // The limits come from the adapter's caps, 2048 by default; levels 0 and 1 both pass and
        // make a single-level texture.
        if (levels > 1 || width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
            return D3DERR_INVALIDCALL;
        SoftTexture* t = CreateSoftTexture(width, height, format, usage, pool);
        // A null from CreateSoftTexture counts as out of memory for the three supported formats
        // and as an invalid call for any other format.
        if (!t)
            return format == D3DFMT_A8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_A4R4G4B4
                       ? E_OUTOFMEMORY
                       : D3DERR_INVALIDCALL;
        *texture = t;
        return D3D_OK;
    }

    // Usage, FVF and pool are ignored; the buffer is plain bytes of the given length.
    HRESULT CreateVertexBuffer(UINT length, DWORD, DWORD, D3DPOOL, IDirect3DVertexBuffer8** buffer) override
    {
        if (!buffer)
            return D3DERR_INVALIDCALL;
        *buffer = nullptr;
        if (length == 0)
            return D3DERR_INVALIDCALL;
        SoftVertexBuffer* vb = CreateSoftVertexBuffer(length);
        if (!vb)
            return E_OUTOFMEMORY;
        *buffer = vb;
        return D3D_OK;
    }

    // Grows by doubling from the current capacity, or from 4096, e.g. 10000 vertices take 4096 to
    // 8192 to 16384; requests above 2^24 vertices fail, which also keeps cap from overflowing.
    bool ReserveScratch(uint64_t count)
    {
        if (count <= scratchCapacity)
            return true;
        if (count > (1u << 24))
            return false;
        uint32_t cap = scratchCapacity ? scratchCapacity : INITIAL_SCRATCH;
        while (cap < count)
            cap *= 2;
        RasterVertex* p = (RasterVertex*)std::realloc(scratch, (size_t)cap * sizeof(RasterVertex));
        // On failure, the old scratch and its capacity stay valid.
        if (!p)
            return false;
        scratch = p;
        scratchCapacity = cap;
        return true;
    }

    // Folds the current state into one RasterState for the next draw. rgbWhite and alphaWhite
    // report that stage 0 takes colour or alpha from the texture alone, and Draw then sets those
    // vertex channels to 1.0. With the defaults, colour modulates texture by diffuse and alpha
    // selects the texture, so only alphaWhite is set.
    RasterState BuildState(bool* rgbWhite, bool* alphaWhite) const
    {
        const DWORD* rs = renderStates;
        const DWORD* ts = stageStates[0];
        RasterState st{};
        // Stage 0 reads TEXTURE and DIFFUSE (CURRENT is DIFFUSE at stage 0). A stage that
        // needs an unbound texture is skipped, which leaves the diffuse colour.
        auto uses = [&](DWORD op, DWORD arg1, DWORD arg2, bool* tex, bool* diffuse) {
            *tex = *diffuse = false;
            auto mark = [&](DWORD arg) {
                if ((arg & 0xF) == D3DTA_TEXTURE)
                    *tex = true;
                else
                    *diffuse = true;
            };
            // SELECTARG1 and SELECTARG2 read one argument; every other op, MODULATE included,
            // reads both.
            if (op == D3DTOP_SELECTARG1)
                mark(arg1);
            else if (op == D3DTOP_SELECTARG2)
                mark(arg2);
            else {
                mark(arg1);
                mark(arg2);
            }
        };
        bool rgbTex = false, rgbDiffuse = true, aTex = false, aDiffuse = true;
        SoftTexture* tex = textures[0];
        // With no bound texture, or with colour disabled, nothing is read from a texture and the
        // vertex colour and alpha pass unchanged; alpha is examined only when colour is enabled.
        if (tex && ts[D3DTSS_COLOROP] != D3DTOP_DISABLE) {
            uses(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2], &rgbTex, &rgbDiffuse);
            if (ts[D3DTSS_ALPHAOP] != D3DTOP_DISABLE)
                uses(ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2], &aTex, &aDiffuse);
        }
        // tex is non-null whenever rgbTex or aTex is set, since both stay false without it.
        st.texture = (rgbTex || aTex) ? &tex->working : nullptr;
        *rgbWhite = st.texture && rgbTex && !rgbDiffuse;
        *alphaWhite = st.texture && aTex && !aDiffuse;
        // Linear if either magnification or minification asks for it; the mip filter is not
        // consulted.
        st.filter = (ts[D3DTSS_MAGFILTER] == D3DTEXF_LINEAR || ts[D3DTSS_MINFILTER] == D3DTEXF_LINEAR) ? FILTER_LINEAR
                                                                                                       : FILTER_POINT;
        st.addressU = ts[D3DTSS_ADDRESSU] == D3DTADDRESS_CLAMP ? ADDRESS_CLAMP : ADDRESS_WRAP;
        st.addressV = ts[D3DTSS_ADDRESSV] == D3DTADDRESS_CLAMP ? ADDRESS_CLAMP : ADDRESS_WRAP;
        // Any cull value other than CW or CCW, D3DCULL_NONE included, disables culling.
        st.cull =
            rs[D3DRS_CULLMODE] == D3DCULL_CW ? CULL_CW : (rs[D3DRS_CULLMODE] == D3DCULL_CCW ? CULL_CCW : CULL_NONE);
        st.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT;
        st.blend = rs[D3DRS_ALPHABLENDENABLE] != 0;
        auto factor = [](DWORD b) {
            switch (b) {
            case D3DBLEND_ZERO:
                return FACTOR_ZERO;
            case D3DBLEND_SRCCOLOR:
                return FACTOR_SRCCOLOR;
            case D3DBLEND_INVSRCCOLOR:
                return FACTOR_INVSRCCOLOR;
            case D3DBLEND_SRCALPHA:
                return FACTOR_SRCALPHA;
            case D3DBLEND_INVSRCALPHA:
                return FACTOR_INVSRCALPHA;
            // ONE and any unlisted blend value map to FACTOR_ONE.
            default:
                return FACTOR_ONE;
            }
        };
        st.srcFactor = factor(rs[D3DRS_SRCBLEND]);
        st.dstFactor = factor(rs[D3DRS_DESTBLEND]);
        // Depth testing also needs a depth buffer, so a device without one never tests, even with
        // ZENABLE set.
        st.depthTest = rs[D3DRS_ZENABLE] != D3DZB_FALSE && target.depth;
        st.depthWrite = rs[D3DRS_ZWRITEENABLE] != 0;
        // E.g. LESSEQUAL 4 gives 3, less or equal; a value outside NEVER to ALWAYS becomes 7 and
        // always passes.
        const DWORD func = rs[D3DRS_ZFUNC];
        // D3DCMPFUNC - 1 is exactly the set of passing outcomes (less 1, equal 2, greater 4).
        st.depthPass = (func >= D3DCMP_NEVER && func <= D3DCMP_ALWAYS) ? (uint8_t)(func - 1) : 7;
        // The clip rectangle is the whole target.
        st.clipX0 = 0;
        st.clipY0 = 0;
        st.clipX1 = target.width;
        st.clipY1 = target.height;
        return st;
    }

    // available is the number of bytes from base onward, or UINT64_MAX when it is unknown.
    HRESULT Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* base, UINT stride, uint64_t available)
    {
        if ((fvf & FVF_POSITION_MASK) != D3DFVF_XYZRHW)
            return D3DERR_INVALIDCALL;
        // Field offsets follow the FVF order; e.g. XYZRHW|DIFFUSE|TEX1 puts the colour at 16 and
        // u, v at 20, which needs a stride of at least 28.
        uint32_t offset = 16;
        if (fvf & FVF_PSIZE)
            offset += 4;
        const bool hasDiffuse = (fvf & D3DFVF_DIFFUSE) != 0;
        const uint32_t diffuseOffset = offset;
        if (hasDiffuse)
            offset += 4;
        if (fvf & FVF_SPECULAR)
            offset += 4;
        // Up to 15 coordinate sets are counted for the stride, but only the first is read.
        const uint32_t texCount = (fvf >> 8) & 0xF;
        const uint32_t texOffset = offset;
        offset += 8 * texCount;
        if (stride < offset)
            return D3DERR_INVALIDCALL;

        uint64_t count;
        switch (type) {
        case D3DPT_TRIANGLELIST:
            // A list needs 3 vertices per triangle; a strip or fan needs 2 more than its triangle
            // count.
            count = 3ull * primitiveCount;
            break;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            count = primitiveCount + 2ull;
            break;
        default:
            return D3DERR_INVALIDCALL; // points and lines are not rasterised here
        }
        // Zero triangles draw nothing and succeed, but only after the format, stride and type
        // checks.
        if (primitiveCount == 0)
            return D3D_OK;
        // The last vertex must fit: e.g. 3 vertices of stride 28 with 28 bytes used need (3 - 1) *
        // 28 + 28 = 84 bytes.
        if (available != UINT64_MAX && (count - 1) * stride + offset > available)
            return D3DERR_INVALIDCALL;
        // A fan is drawn as a list: one more copy of the centre per triangle.
        const uint64_t slots = type == D3DPT_TRIANGLEFAN ? 3ull * primitiveCount : count;
        // A fan needs 3n slots for its n + 2 source vertices; n is at least 1 here, so 3n is never
        // fewer.
        if (!ReserveScratch(slots))
            return E_OUTOFMEMORY;

        bool rgbWhite = false, alphaWhite = false;
        const RasterState st = BuildState(&rgbWhite, &alphaWhite);
        for (uint64_t i = 0; i < count; ++i) {
            const uint8_t* src = base + i * stride;
            // memcpy reads the floats without assuming the caller's buffer is aligned.
            float pos[4];
            // Only x, y and z are kept; the fourth float is read but not used.
            std::memcpy(pos, src, 16);
            RasterVertex& v = scratch[i];
            v.x = pos[0];
            v.y = pos[1];
            v.z = pos[2];
            // A vertex without diffuse is opaque white.
            uint32_t c = 0xFFFFFFFFu;
            if (hasDiffuse)
                std::memcpy(&c, src + diffuseOffset, 4);
            // The colour lies in memory as 0xAARRGGBB, so blue is the low byte.
            v.b = (c & 255) / 255.0f;
            v.g = ((c >> 8) & 255) / 255.0f;
            v.r = ((c >> 16) & 255) / 255.0f;
            v.a = (c >> 24) / 255.0f;
            if (rgbWhite)
                v.r = v.g = v.b = 1.0f;
            if (alphaWhite)
                v.a = 1.0f;
            // Without texture coordinates, u and v are 0.
            float uv[2] = {0.0f, 0.0f};
            if (texCount)
                std::memcpy(uv, src + texOffset, 8);
            v.u = uv[0];
            v.v = uv[1];
        }
        // With 2 triangles, v0 v1 v2 v3 become v0 v1 v2 v0 v2 v3: t = 1 fills slots 3 to 5 with
        // v0, v2 and v3, then t = 0 fills slots 1 and 2, and slot 0 already holds the centre. Each
        // step reads slots t + 1 and t + 2, which lie below every slot already written.
        if (type == D3DPT_TRIANGLEFAN) {
            // Expand in place from the back so that no vertex is overwritten before use.
            for (int64_t t = (int64_t)primitiveCount - 1; t >= 0; --t) {
                const RasterVertex b = scratch[t + 1], c = scratch[t + 2];
                scratch[3 * t + 1] = b;
                scratch[3 * t + 2] = c;
                if (t)
                    scratch[3 * t] = scratch[0];
            }
            if (!QueueDraw(&queue, st, scratch, primitiveCount, TOPOLOGY_LIST))
                return E_OUTOFMEMORY;
        } else if (!QueueDraw(&queue, st, scratch, primitiveCount,
                              type == D3DPT_TRIANGLELIST ? TOPOLOGY_LIST : TOPOLOGY_STRIP)) {
            return E_OUTOFMEMORY;
        }
        return D3D_OK;
    }
};

} // namespace

// Does nothing when no device is live.
void FlushPendingDraws()
{
    if (s_liveDevice)
        RunRasterQueue(&s_liveDevice->queue);
}

// Formats other than R5G6B5 and X8R8G8B8 are not available, and each side must be 1 to 4096. The
// presenter is started before anything is allocated, and any allocation failure after that goes
// through Release, which stops the presenter and drops the d3d reference again.
HRESULT CreateSoftDevice(IDirect3D8* d3d, const D3DPRESENT_PARAMETERS& params, IDirect3DDevice8** device)
{
    RasterTargetFormat format;
    if (params.BackBufferFormat == D3DFMT_R5G6B5)
        format = TARGET_RGB565;
    else if (params.BackBufferFormat == D3DFMT_X8R8G8B8)
        format = TARGET_XRGB8888;
    else
        return D3DERR_NOTAVAILABLE;
    const UINT width = params.BackBufferWidth, height = params.BackBufferHeight;
    if (width == 0 || height == 0 || width > 4096 || height > 4096)
        return D3DERR_INVALIDCALL;
    Presenter* presenter = GetPresenter();
    if (!presenter || !presenter->Start((int)width, (int)height))
        return D3DERR_NOTAVAILABLE;

    SoftDevice* dev = new SoftDevice();
    dev->presenter = presenter;
    dev->target.width = (int32_t)width;
    dev->target.height = (int32_t)height;
    dev->target.format = format;
    const size_t pixels = (size_t)width * height;
    // Colour takes 2 or 4 bytes per pixel; e.g. 640x480 RGB565 takes 614400 bytes of colour, plus
    // 1228800 each for depth and xrgb.
    dev->target.color = std::calloc(pixels, format == TARGET_RGB565 ? 2 : 4);
    dev->target.depth = params.EnableAutoDepthStencil ? (float*)std::calloc(pixels, sizeof(float)) : nullptr;
    dev->xrgb = (uint32_t*)std::calloc(pixels, 4);
    // The reference is taken before the failure check, so Destroy's Release always balances it.
    dev->d3d = d3d;
    d3d->AddRef();
    if (!dev->target.color || !dev->xrgb || (params.EnableAutoDepthStencil && !dev->target.depth) ||
        !dev->ReserveScratch(INITIAL_SCRATCH)) {
        dev->Release();
        return E_OUTOFMEMORY;
    }
    dev->SetDefaults();
    // Without a depth buffer, depth testing starts switched off.
    if (!params.EnableAutoDepthStencil)
        dev->renderStates[D3DRS_ZENABLE] = D3DZB_FALSE;
    // Depth starts at 1.0.
    ClearDepth(dev->target, 1.0f);
    // The queue writes into this device's own target.
    dev->queue.target = &dev->target;
    // The previous live device's recorded work runs before the pointer moves, since
    // FlushPendingDraws reaches only the new device afterwards.
    if (s_liveDevice)
        FlushPendingDraws();
    s_liveDevice = dev;
    *device = dev;
    return D3D_OK;
}
