/*
 * A Mersenne Twister over file-level state: RandomSeed fills all 624 words, Regenerate rewrites
 * them in place once RandomNext has used every one, and RandomNext tempers one word per call,
 * keeping 15 bits.
 */
#include "runtime/random.h"

// MT19937 (Matsumoto and Nishimura, 1998), with the 69069 linear initialisation of
// that first version rather than the later 1812433253 one.
constexpr int32_t N = 624;
constexpr int32_t M = 397;
// Past N and distinct from the N that seeding leaves, so only a never-seeded first call seeds with
// the default.
constexpr int32_t NEVER_SEEDED = N + 1;
constexpr uint32_t DEFAULT_SEED = 4357;

static uint32_t s_state[N];
static int32_t s_index = NEVER_SEEDED;

void RandomSeed(uint32_t seed)
{
    s_state[0] = seed;
    for (int32_t i = 1; i < N; i++)
        s_state[i] = s_state[i - 1] * 69069u;
    s_index = N;
}

static void Regenerate()
{
    for (int32_t k = 0; k < N; k++) {
        uint32_t y = (s_state[k] & 0x80000000u) | (s_state[(k + 1) % N] & 0x7FFFFFFFu);
        s_state[k] = s_state[(k + M) % N] ^ (y >> 1) ^ ((y & 1) ? 0x9908B0DFu : 0u);
    }
    s_index = 0;
}

int32_t RandomNext()
{
    if (s_index >= N) {
        if (s_index == NEVER_SEEDED)
            RandomSeed(DEFAULT_SEED);
        Regenerate();
    }
    uint32_t y = s_state[s_index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return (int32_t)(y & 0x7FFF);
}
