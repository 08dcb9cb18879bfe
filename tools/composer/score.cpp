#include "tools/composer/score.h"

#include <cstdio>

namespace {

bool g_scoreOk = true;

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
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return -1;
}

bool ReadToken(const std::string& token, int instrument, XmCell* cell)
{
    if (token == ".") {
        return true;
    }
    // A token starts with a note name or "...", unless it is only a volume or effect.
    size_t at = 0;
    if (token.size() >= 3) {
        std::string name = token.substr(0, 3);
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

bool ScoreOk()
{
    return g_scoreOk;
}

void ResetScoreOk()
{
    g_scoreOk = true;
}

Sheet NewSheet(int channels, int rows)
{
    Sheet s;
    s.rows = rows;
    s.channels = channels;
    s.cells.assign((size_t)rows * channels, XmCell{});
    return s;
}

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
        XmCell cell = At(sheet, row, channel);
        if (!ReadToken(token, instrument, &cell)) {
            std::fprintf(stderr, "composer: bad token '%s'\n", token.c_str());
            g_scoreOk = false;
        }
        At(sheet, row, channel) = cell;
        row += step;
    }
}

void Hits(Sheet* sheet, int channel, int step, const std::string& steps, const std::vector<Hit>& kit,
          int startRow)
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

XmPattern ToPattern(const Sheet& sheet)
{
    XmPattern p;
    p.rows = sheet.rows;
    p.cells = sheet.cells;
    return p;
}

XmSample MakeSample(const char* name, std::vector<int32_t> values, bool sixteenBit, int relativeNote,
                    uint8_t volume)
{
    XmSample s;
    s.name = name;
    s.values = std::move(values);
    s.sixteenBit = sixteenBit;
    s.relativeNote = (int8_t)relativeNote;
    s.volume = volume;
    return s;
}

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

XmInstrument MakeInstrument(const XmSample& sample, std::vector<XmEnvelopePoint> volume, int sustain,
                            uint16_t fadeout)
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

void SetVolumeLoop(XmInstrument* ins, int loopStart, int loopEnd)
{
    ins->volumeEnvelope.type |= XM_ENV_LOOP;
    ins->volumeEnvelope.loopStart = (uint8_t)loopStart;
    ins->volumeEnvelope.loopEnd = (uint8_t)loopEnd;
}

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

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += text;
        out += ' ';
    }
    return out;
}

void Roll(Sheet* sheet, int channel, int fromRow, int toRow)
{
    for (int r = fromRow; r <= toRow; ++r) {
        XmCell& c = At(sheet, r, channel);
        if (c.effect == 0 && c.param == 0) {
            c.effect = FX_RETRIG;
        }
    }
}
