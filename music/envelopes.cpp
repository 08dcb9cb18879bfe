#include "music/envelopes.h"

namespace {

// One envelope of the instrument, with the channel's state and the flag it sets.
struct EnvelopeView {
    const EnvelopePoint* points;
    int32_t count;
    uint8_t type;
    uint8_t sustain;
    uint8_t loopStart;
    uint8_t loopEnd;
    uint8_t flag;
    EnvelopeState* state;
};

EnvelopeView EnvelopeOf(Channel* channel, const Instrument* instrument, EnvelopeKind kind)
{
    if (kind == ENVELOPE_VOLUME) {
        return {instrument->volumeEnvelope,
                instrument->volumePointCount,
                instrument->volumeType,
                instrument->volumeSustain,
                instrument->volumeLoopStart,
                instrument->volumeLoopEnd,
                FLAG_VOLUME,
                &channel->volEnv};
    }
    return {instrument->panningEnvelope,
            instrument->panningPointCount,
            instrument->panningType,
            instrument->panningSustain,
            instrument->panningLoopStart,
            instrument->panningLoopEnd,
            FLAG_PAN,
            &channel->panEnv};
}

} // namespace

void StepEnvelope(Channel* channel, const Instrument* instrument, EnvelopeKind kind)
{
    EnvelopeView e = EnvelopeOf(channel, instrument, kind);
    EnvelopeState* s = e.state;
    // The file keeps 12 points; a damaged count must not walk past them.
    int32_t n = e.count > MAX_ENVELOPE_POINTS ? MAX_ENVELOPE_POINTS : e.count;
    int32_t i = s->point;
    int32_t t = s->tick;
    if (i < n) {
        if (t != e.points[i].x) {
            s->value += s->step;
        } else {
            if ((e.type & ENVELOPE_LOOP) && i == e.loopEnd && e.loopStart < n) {
                i = e.loopStart;
                t = e.points[i].x;
                s->tick = t;
                s->point = i;
            }
            if (i == n - 1) {
                s->out = e.points[i].y;
                s->done = 1;
                channel->flags |= e.flag;
                return;
            }
            if ((e.type & ENVELOPE_SUSTAIN) && i == e.sustain && channel->keyOff == 0) {
                s->out = e.points[i].y;
                channel->flags |= e.flag;
                return;
            }
            int32_t dx = e.points[i + 1].x - e.points[i].x;
            int32_t dy = e.points[i + 1].y - e.points[i].y;
            s->step = dx == 0 ? 0 : (int32_t)(((int64_t)dy * 65536) / dx);
            s->value = (int32_t)((int64_t)e.points[i].y * 65536);
            s->point = i + 1;
        }
    }
    s->out = s->value >> 16;
    s->tick = t + 1;
    channel->flags |= e.flag;
}

void SetEnvelopePosition(Channel* channel, const Instrument* instrument, int32_t n)
{
    int32_t count = instrument->volumePointCount;
    if (count > MAX_ENVELOPE_POINTS) {
        count = MAX_ENVELOPE_POINTS;
    }
    if (count < 1) {
        return;
    }
    const EnvelopePoint* p = instrument->volumeEnvelope;
    EnvelopeState* s = &channel->volEnv;
    // The last given point at or before tick n; slots past `count` are never read.
    int32_t i = 0;
    while (i < count - 1 && n >= p[i + 1].x) {
        i += 1;
    }
    s->done = 0;
    if (n == p[i].x) {
        // On a point the envelope meets it as its own step does: loop end, last point
        // and sustain act there, and a point is never met twice.
        s->point = i;
        s->tick = n;
        StepEnvelope(channel, instrument, ENVELOPE_VOLUME);
        return;
    }
    if (i == count - 1) {
        s->point = i;
        s->out = p[i].y;
        s->done = 1;
        return;
    }
    // Inside segment i: the value of tick n now, and the tick counter one past it, as
    // after a step, so the next point is met on its own tick.
    int32_t dx = p[i + 1].x - p[i].x;
    int64_t step = dx == 0 ? 0 : ((int64_t)(p[i + 1].y - p[i].y) * 65536) / dx;
    s->step = (int32_t)step;
    s->point = i + 1;
    int64_t value = (int64_t)p[i].y * 65536 + (int64_t)(n - p[i].x) * s->step;
    s->value = (int32_t)value;
    s->out = s->value >> 16;
    s->tick = n + 1;
}
