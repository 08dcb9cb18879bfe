/*
 * Turns short text scores into XM pattern cells and shapes instruments with the usual envelopes
 * and loops. A Sheet stores rows times channels cells row by row, so cell (row, channel) sits at
 * row * channels + channel. Notes and Hits parse text into cells through At, and any error clears
 * a shared flag that ScoreOk reports until ResetScoreOk sets it again. Dynamics, HoldVibrato and
 * Roll then add volumes and effects to cells already written. ToPattern copies a finished sheet
 * and continues its tone portamentos, and AddKeyOffs works last, on the whole song's order list.
 */
#include "tools/composer/score.h"

#include <cstdio>

namespace {

// Shared by every sheet and call, and only ResetScoreOk sets it back to true, so a tune built
// after a failing one reports that failure unless the flag is reset first.
bool g_scoreOk = true;

// Returns -1 for any character that is not a hex digit, so callers can reject the whole token.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Reads two hex digits starting at `at`, for example "v30" read from 1 gives 3 * 16 + 0 = 48.
// Returns -1 when fewer than two characters remain or either one is not hex.
int Hex2(const std::string& s, size_t at)
{
    if (at + 2 > s.size()) {
        return -1;
    }
    int hi = HexDigit(s[at]), lo = HexDigit(s[at + 1]);
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// XM effect letters: 0-9 then A = 10 .. Z = 35.
int EffectNumber(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    // Only upper-case letters count, so "xa04" is a bad token while "xA04" gives effect 10 with
    // parameter 4.
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return -1;
}

// Parses one token into a cell that may already hold data, leaving every field the token does not
// set unchanged. Returns false at the first part it cannot read.
bool ReadToken(const std::string& token, int instrument, XmCell* cell)
{
    if (token == ".") {
        return true;
    }
    // A token starts with a note name or "...", unless it is only a volume or effect.
    size_t at = 0;
    // Tokens shorter than three characters cannot hold a note, so they go straight to the volume
    // and effect loop; "v3" then fails because Hex2 finds only one digit.
    if (token.size() >= 3) {
        std::string name = token.substr(0, 3);
        // A positive result marks a note. Otherwise "..." is an explicit empty note slot, and any
        // other prefix is left for the loop below to read as a volume or an effect.
        int note = NoteNumber(name.c_str());
        if (note > 0) {
            cell->note = (uint8_t)note;
            if (note != XM_NOTE_KEY_OFF) {
                cell->instrument = (uint8_t)instrument; // envelopes restart only with one
            }
            at = 3;
        } else if (name == "...") {
            at = 3;
        }
    }
    while (at < token.size()) {
        char kind = token[at];
        // The volume is two hex digits from 00 to 40, stored as 0x10 + v in the XM volume column,
        // so "v40" becomes 0x50. A second 'v' in the same token overwrites the first.
        if (kind == 'v') {
            int v = Hex2(token, at + 1);
            if (v < 0 || v > 64) {
                return false;
            }
            cell->volume = (uint8_t)(0x10 + v);
            at += 3;
        } else if (kind == 'x' && at + 4 <= token.size()) {
            int e = EffectNumber(token[at + 1]);
            int p = Hex2(token, at + 2);
            if (e < 0 || p < 0) {
                return false;
            }
            cell->effect = (uint8_t)e;
            cell->param = (uint8_t)p;
            at += 4;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

bool ScoreOk() { return g_scoreOk; }

void ResetScoreOk() { g_scoreOk = true; }

// Every cell starts zeroed, which means empty: no note, instrument, volume or effect.
Sheet NewSheet(int channels, int rows)
{
    Sheet s;
    s.rows = rows;
    s.channels = channels;
    s.cells.assign((size_t)rows * channels, XmCell{});
    return s;
}

// An out-of-range row or channel returns a static spare cell, zeroed again on each such call.
// Writes through it are discarded and the shared flag records the error. The reference stays valid
// only until the next out-of-range call.
XmCell& At(Sheet* sheet, int row, int channel)
{
    static XmCell spare;
    if (row < 0 || row >= sheet->rows || channel < 0 || channel >= sheet->channels) {
        g_scoreOk = false;
        spare = XmCell{};
        return spare;
    }
    return sheet->cells[(size_t)row * sheet->channels + channel];
}

// Tokens are separated by spaces or '|'. Every token, "." included, advances the row by `step`, so
// "C-4 . E-4" with step 4 places notes at rows 0 and 8.
void Notes(Sheet* sheet, int channel, int instrument, int step, const std::string& text, int startRow)
{
    int row = startRow;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '|')) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '|') {
            ++end;
        }
        std::string token = text.substr(i, end - i);
        i = end;
        // Works on a copy of the current cell, so a token adds to what earlier calls wrote. For
        // example "v20" over a note placed by another call keeps that note.
        XmCell cell = At(sheet, row, channel);
        if (!ReadToken(token, instrument, &cell)) {
            std::fprintf(stderr, "composer: bad token '%s'\n", token.c_str());
            g_scoreOk = false;
        }
        // The cell is written back even when the token failed, so any fields read before the bad
        // character stay in it.
        At(sheet, row, channel) = cell;
        row += step;
    }
}

// Every character except a separator uses up one step, including '.'. When several kit entries
// share a symbol, each one writes the cell in turn and the last one wins.
void Hits(Sheet* sheet, int channel, int step, const std::string& steps, const std::vector<Hit>& kit, int startRow)
{
    int row = startRow;
    for (char c : steps) {
        if (c == '|' || c == ' ') {
            continue;
        }
        if (c != '.') {
            bool found = false;
            for (const Hit& h : kit) {
                if (h.symbol == c) {
                    XmCell& cell = At(sheet, row, channel);
                    cell.note = (uint8_t)NoteNumber(h.note);
                    cell.instrument = h.instrument;
                    cell.volume = (uint8_t)(0x10 + h.volume);
                    found = true;
                }
            }
            if (!found) {
                std::fprintf(stderr, "composer: no drum '%c'\n", c);
                g_scoreOk = false;
            }
        }
        row += step;
    }
}

void Fx(Sheet* sheet, int row, int channel, uint8_t effect, uint8_t param)
{
    XmCell& cell = At(sheet, row, channel);
    cell.effect = effect;
    cell.param = param;
}

void Vol(Sheet* sheet, int row, int channel, uint8_t volume)
{
    At(sheet, row, channel).volume = (uint8_t)(0x10 + volume);
}

// For each channel, a row with effect 3 starts a slide. Any row with a note, an effect or a
// parameter ends it. Empty rows in between get effect 3 with parameter 0. Volume-only rows do not
// end a slide. For example, with 308 on row 4 and the next note on row 8, rows 5 to 7 get 300.
XmPattern ToPattern(const Sheet& sheet)
{
    XmPattern p;
    p.rows = sheet.rows;
    p.cells = sheet.cells;
    for (int ch = 0; ch < sheet.channels; ++ch) {
        bool sliding = false;
        for (int r = 0; r < sheet.rows; ++r) {
            XmCell& c = p.cells[(size_t)r * sheet.channels + ch];
            if (c.effect == FX_TONE_PORTA) {
                sliding = true;
            } else if (c.note != 0 || c.effect != 0 || c.param != 0) {
                sliding = false;
            } else if (sliding) {
                c.effect = FX_TONE_PORTA;
            }
        }
    }
    return p;
}

// On the linear table a semitone is 64 period units, and tick 0 of each row does not slide, giving
// rows * (speed - 1) sliding ticks. For example, from 48 to 50 over 4 rows at speed 6: distance
// 128, ticks 20, 7 units per tick, xx = (7 + 3) / 4 = 2. The result is clamped to 1..255. With
// speed 1 the whole distance is covered in one tick.
uint8_t GlideSpeed(int from, int to, int rows, int speed)
{
    int distance = (from > to ? from - to : to - from) * 64;
    int ticks = rows * (speed - 1);
    int perTick = ticks > 0 ? (distance + ticks - 1) / ticks : distance;
    int xx = (perTick + 3) / 4;
    return (uint8_t)(xx < 1 ? 1 : (xx > 255 ? 255 : xx));
}

// The xorshift state advances on every row, skipped ones included, so a row's wobble depends only
// on the seed and the row index. A seed of 0 is replaced by 1 because xorshift would keep 0
// forever.
void Dynamics(Sheet* sheet, int channel, int base, int accent, uint32_t seed)
{
    uint32_t state = seed ? seed : 1;
    for (int r = 0; r < sheet->rows; ++r) {
        XmCell& c = At(sheet, r, channel);
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        if (c.note == 0 || c.note == XM_NOTE_KEY_OFF || c.volume != 0) {
            continue;
        }
        // With base 40 and accent 12: row 0 gets 52, row 4 gets 46, row 2 gets 40, and odd rows
        // get 40 - 4 = 36. The ±2 wobble is then added and the result clamped to 1..64.
        int v = base + (r % 16 == 0 ? accent : (r % 4 == 0 ? accent / 2 : (r % 2 ? -accent / 3 : 0)));
        v += (int)(state % 5) - 2;
        c.volume = (uint8_t)(0x10 + (v < 1 ? 1 : (v > 64 ? 64 : v)));
    }
}

// For each note that is neither a key-off nor a tone portamento, the hold runs until the next row
// with a note or any effect, so vibrato written earlier also ends a hold. Example: a note at row
// 0, the next event at row 8, minRows 4, delay 2 gives 4xy at row 2 and 400 on rows 3 to 7. A
// delay of 0 overwrites the note row's own effect.
void HoldVibrato(Sheet* sheet, int channel, int minRows, int delay, uint8_t param)
{
    for (int r = 0; r < sheet->rows; ++r) {
        XmCell start = At(sheet, r, channel);
        if (start.note == 0 || start.note == XM_NOTE_KEY_OFF || start.effect == FX_TONE_PORTA) {
            continue;
        }
        int next = r + 1;
        while (next < sheet->rows && At(sheet, next, channel).note == 0 && At(sheet, next, channel).effect == 0) {
            ++next;
        }
        if (next - r < minRows) {
            continue;
        }
        for (int k = r + delay; k < next; ++k) {
            At(sheet, k, channel).effect = FX_VIBRATO;
            At(sheet, k, channel).param = k == r + delay ? param : 0;
        }
    }
}

// Looks only at row 0 of the next pattern, which is the restart position after the last order. A
// pattern used at several order positions is edited in place, so a key-off added for one position
// is there at all of them.
void AddKeyOffs(XmSong* song, int leadRows)
{
    size_t count = song->orders.size();
    for (size_t k = 0; k < count; ++k) {
        size_t nextOrder = k + 1 < count ? k + 1 : (size_t)song->restart;
        XmPattern& p = song->patterns[song->orders[k]];
        const XmPattern& next = song->patterns[song->orders[nextOrder]];
        for (int ch = 0; ch < song->channels; ++ch) {
            if (next.cells[ch].note >= 1 && next.cells[ch].note <= 96) {
                continue; // the next section takes the channel over at once
            }
            int last = -1;
            for (int r = 0; r < p.rows; ++r) {
                uint8_t note = p.cells[(size_t)r * song->channels + ch].note;
                if (note != 0) {
                    // A key-off after the last note resets `last`, so a channel already released
                    // gets nothing more.
                    last = note == XM_NOTE_KEY_OFF ? -1 : r;
                }
            }
            if (last < 0) {
                continue;
            }
            const XmCell& played = p.cells[(size_t)last * song->channels + ch];
            // Instrument numbers in cells start at 1, and 0 means none, hence the range check and
            // the - 1 below.
            if (played.instrument == 0 || played.instrument > song->instruments.size()) {
                continue;
            }
            const XmInstrument& ins = song->instruments[played.instrument - 1];
            const XmEnvelope& env = ins.volumeEnvelope;
            bool envelope = (env.type & XM_ENV_ON) != 0;
            // An envelope whose last point lies past tick 48 and that has a fadeout counts as
            // still sounding after its points end.
            bool longTail = envelope && !env.points.empty() && env.points.back().x > 48 && ins.fadeout > 0;
            bool sustained = envelope ? (env.type & (XM_ENV_SUSTAIN | XM_ENV_LOOP)) != 0 || longTail
                                      : !ins.samples.empty() && ins.samples[0].loopType != XM_LOOP_NONE;
            if (!sustained) {
                continue;
            }
            // The key-off goes on the first free note cell from max(rows - leadRows, last + 1).
            // For example, with 64 rows and leadRows 4, a last note at 10 gives row 60 and one at
            // 62 gives row 63. If no cell from there on is free, nothing is written.
            int at = p.rows - leadRows > last + 1 ? p.rows - leadRows : last + 1;
            for (; at < p.rows; ++at) {
                XmCell& c = p.cells[(size_t)at * song->channels + ch];
                if (c.note == 0) {
                    c.note = XM_NOTE_KEY_OFF;
                    break;
                }
            }
        }
    }
}

XmSample MakeSample(const char* name, std::vector<int32_t> values, bool sixteenBit, int relativeNote, uint8_t volume)
{
    XmSample s;
    s.name = name;
    s.values = std::move(values);
    s.sixteenBit = sixteenBit;
    s.relativeNote = (int8_t)relativeNote;
    s.volume = volume;
    return s;
}

// Loops the last `loopLength` values. The length is clamped to the sample size so loopStart cannot
// wrap below zero, and a loop length of 0 puts loopStart at the end.
void LoopTail(XmSample* sample, uint32_t loopLength, uint8_t type)
{
    uint32_t n = (uint32_t)sample->values.size();
    sample->loopType = type;
    sample->loopLength = loopLength > n ? n : loopLength;
    sample->loopStart = n - sample->loopLength;
}

void LoopAll(XmSample* sample, uint8_t type)
{
    sample->loopType = type;
    sample->loopStart = 0;
    sample->loopLength = (uint32_t)sample->values.size();
}

// An empty point list leaves the volume envelope off, and a sustain of -1 leaves sustain off. The
// fadeout is set in every case.
XmInstrument MakeInstrument(const XmSample& sample, std::vector<XmEnvelopePoint> volume, int sustain, uint16_t fadeout)
{
    XmInstrument ins = SingleSampleInstrument(sample);
    if (!volume.empty()) {
        ins.volumeEnvelope.points = std::move(volume);
        ins.volumeEnvelope.type = XM_ENV_ON;
        if (sustain >= 0) {
            ins.volumeEnvelope.type |= XM_ENV_SUSTAIN;
            ins.volumeEnvelope.sustain = (uint8_t)sustain;
        }
    }
    ins.fadeout = fadeout;
    return ins;
}

// Only adds the loop flag. The envelope is switched on by MakeInstrument, and only when it was
// given points.
void SetVolumeLoop(XmInstrument* ins, int loopStart, int loopEnd)
{
    ins->volumeEnvelope.type |= XM_ENV_LOOP;
    ins->volumeEnvelope.loopStart = (uint8_t)loopStart;
    ins->volumeEnvelope.loopEnd = (uint8_t)loopEnd;
}

// Sets the type to ON alone, dropping any earlier flags. A sustain or loopStart of -1 leaves that
// feature off.
void SetPanning(XmInstrument* ins, std::vector<XmEnvelopePoint> points, int sustain, int loopStart, int loopEnd)
{
    ins->panningEnvelope.points = std::move(points);
    ins->panningEnvelope.type = XM_ENV_ON;
    if (sustain >= 0) {
        ins->panningEnvelope.type |= XM_ENV_SUSTAIN;
        ins->panningEnvelope.sustain = (uint8_t)sustain;
    }
    if (loopStart >= 0) {
        ins->panningEnvelope.type |= XM_ENV_LOOP;
        ins->panningEnvelope.loopStart = (uint8_t)loopStart;
        ins->panningEnvelope.loopEnd = (uint8_t)loopEnd;
    }
}

void SetAutoVibrato(XmInstrument* ins, uint8_t type, uint8_t sweep, uint8_t depth, uint8_t rate)
{
    ins->vibratoType = type;
    ins->vibratoSweep = sweep;
    ins->vibratoDepth = depth;
    ins->vibratoRate = rate;
}

// Every copy is followed by a blank, the last one too, for example "C-4 ." twice gives "C-4 . C-4
// . ". Notes skips the blanks.
std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
        out += ' ';
    }
    return out;
}

// Both ends are inclusive. Rows that already have an effect or a parameter keep it, and rows
// outside the sheet go through At's error path.
void Roll(Sheet* sheet, int channel, int fromRow, int toRow)
{
    for (int r = fromRow; r <= toRow; ++r) {
        XmCell& c = At(sheet, r, channel);
        if (c.effect == 0 && c.param == 0) {
            c.effect = FX_RETRIG;
        }
    }
}
