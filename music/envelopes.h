#pragma once
// The instrument envelopes of a channel: one tick of stepping with sustain and loop, and
// effect L's jump to a tick. Points have x in ticks and y 0..64; the state lives in the
// channel's volEnv and panEnv (EnvelopeState, 16.16 values). Changes only the Channel.
#include <cstdint>

#include "music/channel.h"
#include "music/song.h"

enum EnvelopeKind : uint8_t { ENVELOPE_VOLUME = 0, ENVELOPE_PANNING = 1 };

// Bits of an instrument's volumeType / panningType.
constexpr uint8_t ENVELOPE_ON = 0x01;
constexpr uint8_t ENVELOPE_SUSTAIN = 0x02;
constexpr uint8_t ENVELOPE_LOOP = 0x04;

// One tick of the channel's volume or panning envelope of the instrument.
void StepEnvelope(Channel* channel, const Instrument* instrument, EnvelopeKind kind);
// Effect L: moves the volume envelope to tick n. The output becomes the envelope's value
// at tick n and the following ticks go on from n + 1; on a point the loop end, the last
// point and the sustain act as when stepping meets it; past the last point the envelope
// ends on that point's value.
void SetEnvelopePosition(Channel* channel, const Instrument* instrument, int32_t n);
