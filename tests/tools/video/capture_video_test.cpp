// orvanel-capture --video run as a user runs it, and the file read back with libavformat
// and libavcodec as a player would: the streams, every frame against the PNG frames of
// the same run, the sound against the WAV of the same run, repeatability, the progress
// line and the errors.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "tests/support/png_image.h"
#include "tests/support/tool_run.h"

namespace {

// The capture program sits in the build directory; SetUp skips every test of the fixture when it
// is not there.
const std::string TOOL = std::string(ORVANEL_BINARY_DIR) + "/orvanel-capture";

std::string TempDir(const char* name)
{
    // The process id and the test's own name keep the folders of concurrent test processes and of
    // separate tests apart.
    std::string dir = std::string(ORVANEL_BINARY_DIR) + "/capture-video-test-" + std::to_string(getpid()) + "-" + name;
    // Any folder left by an earlier run of the same process id is removed first, so each test
    // starts from an empty folder.
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

// `prefix` runs in the same shell first (a ulimit).
ToolRun Capture(const std::string& arguments, const std::string& prefix = "")
{
    // One standard-error file per process, reused by every call; each RunTool call reads it back
    // into the returned ToolRun.
    std::string errors = std::string(ORVANEL_BINARY_DIR) + "/capture-video-test-" + std::to_string(getpid()) + ".err";
    return RunTool(prefix + TOOL + " " + arguments, errors);
}

// ---- reading a video back ------------------------------------------------------------

struct Decoded {
    // Decode fills these from the codec parameters of each stream it can open; a file without a
    // decodable video or audio stream leaves that stream's fields empty or zero.
    std::string videoCodec, audioCodec;
    int32_t width = 0, height = 0;
    double seconds = 0;           // the container's duration
    std::vector<RgbImage> frames; // every frame, RGB at the coded size
    // Rate and channel count come from the stream's parameters, not from the decoded frames, while
    // `sound` is always converted to two channels.
    int32_t audioRate = 0, channels = 0;
    std::vector<float> sound; // interleaved left/right
};

// Limited-range BT.709, as the file says, to RGB; libswscale is an independent check on
// the capture's own conversion.
RgbImage ToRgb(const AVFrame* frame)
{
    RgbImage image;
    image.width = frame->width;
    image.height = frame->height;
    image.pixels.resize((size_t)frame->width * frame->height * 3);
    // Source and destination sizes are equal, so only the pixel format changes; SWS_POINT takes
    // nearest samples with no filtering.
    SwsContext* sws = sws_getContext(frame->width, frame->height, (AVPixelFormat)frame->format, frame->width,
                                     frame->height, AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // The fourth argument (0) marks the input as limited range, the sixth (1) makes the RGB full
    // range; brightness 0, contrast and saturation 1 << 16 are 1.0 in 16.16 fixed point.
    sws_setColorspaceDetails(sws, bt709, 0, bt709, 1, 0, 1 << 16, 1 << 16);
    uint8_t* out[1] = {image.pixels.data()};
    // Rows are packed with no padding, matching the `width * height * 3` bytes reserved above.
    int pitch[1] = {frame->width * 3};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out, pitch);
    sws_freeContext(sws);
    return image;
}

// Drains every frame the decoder has ready, so it runs after each packet and once more after the
// flush. The audio converter is made on the first audio frame and kept through `toFloat` for the
// rest of the file. It turns that frame's layout and sample format into interleaved stereo float
// at the same rate.
void Collect(AVCodecContext* codec, Decoded* d, SwrContext** toFloat)
{
    AVFrame* frame = av_frame_alloc();
    while (avcodec_receive_frame(codec, frame) == 0) {
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO) {
            d->frames.push_back(ToRgb(frame));
        } else {
            if (*toFloat == nullptr) {
                AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
                swr_alloc_set_opts2(toFloat, &stereo, AV_SAMPLE_FMT_FLT, frame->sample_rate, &frame->ch_layout,
                                    (AVSampleFormat)frame->format, frame->sample_rate, 0, nullptr);
                swr_init(*toFloat);
            }
            // Input and output rates are equal, so one frame's `nb_samples` bounds the output; two
            // floats per sample frame.
            std::vector<float> block((size_t)frame->nb_samples * 2);
            uint8_t* out[1] = {(uint8_t*)block.data()};
            int got =
                swr_convert(*toFloat, out, frame->nb_samples, (const uint8_t**)frame->extended_data, frame->nb_samples);
            // Only the `got` sample frames that swr_convert reports are kept; an error (negative)
            // appends nothing.
            d->sound.insert(d->sound.end(), block.begin(), block.begin() + (got > 0 ? got * 2 : 0));
        }
        // Unref before the next receive so the same AVFrame is reused without leaking its buffers.
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
}

::testing::AssertionResult Decode(const std::string& path, Decoded* d)
{
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0)
        return ::testing::AssertionFailure() << "cannot open " << path;
    avformat_find_stream_info(format, nullptr);
    // The container's duration is in AV_TIME_BASE units (microseconds); 2000000 becomes 2.0
    // seconds.
    d->seconds = (double)format->duration / AV_TIME_BASE;
    // Streams without a decoder keep a null context, so their packets are skipped in the read loop
    // below.
    std::vector<AVCodecContext*> codecs(format->nb_streams, nullptr);
    for (unsigned i = 0; i < format->nb_streams; i++) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(par->codec_id);
        if (decoder == nullptr)
            continue;
        codecs[i] = avcodec_alloc_context3(decoder);
        avcodec_parameters_to_context(codecs[i], par);
        avcodec_open2(codecs[i], decoder, nullptr);
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            d->videoCodec = avcodec_get_name(par->codec_id);
            d->width = par->width;
            d->height = par->height;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            d->audioCodec = avcodec_get_name(par->codec_id);
            d->audioRate = par->sample_rate;
            d->channels = par->ch_layout.nb_channels;
        }
    }
    SwrContext* toFloat = nullptr;
    AVPacket* packet = av_packet_alloc();
    // Each packet goes to its stream's decoder and is followed at once by a drain; a packet the
    // decoder rejects is dropped.
    while (av_read_frame(format, packet) >= 0) {
        AVCodecContext* c = codecs[(size_t)packet->stream_index];
        if (c != nullptr && avcodec_send_packet(c, packet) >= 0)
            Collect(c, d, &toFloat);
        av_packet_unref(packet);
    }
    for (AVCodecContext* c : codecs) {
        if (c == nullptr)
            continue;
        // A null packet puts the decoder into draining, so Collect then receives the frames it
        // still holds, such as reordered video frames or the last audio block.
        avcodec_send_packet(c, nullptr);
        Collect(c, d, &toFloat);
        avcodec_free_context(&c);
    }
    av_packet_free(&packet);
    swr_free(&toFloat);
    avformat_close_input(&format);
    // Only a file that cannot be opened fails here; a missing stream shows up later as empty codec
    // names or no frames.
    return ::testing::AssertionSuccess();
}

// ---- comparisons ---------------------------------------------------------------------

// Every `scale`-th pixel of a decoded frame: one per source pixel.
RgbImage Shrink(const RgbImage& big, int32_t scale)
{
    // Integer division drops a trailing partial row or column. At scale 2 a 1280 × 960 frame
    // becomes 640 × 480, and output pixel (x, y) is input pixel (2x, 2y).
    RgbImage small;
    small.width = big.width / scale;
    small.height = big.height / scale;
    for (int32_t y = 0; y < small.height; y++)
        for (int32_t x = 0; x < small.width; x++)
            for (int32_t c = 0; c < 3; c++)
                small.pixels.push_back(big.pixels[((size_t)y * scale * big.width + (size_t)x * scale) * 3 + c]);
    return small;
}

// Mean absolute difference per colour byte over `a`'s size, 0 to 255; `b` must hold at least as
// many bytes. Example: one byte off by 9 in every fifth byte gives 1.8.
double MeanDifference(const RgbImage& a, const RgbImage& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); i++)
        sum += std::abs((int)a.pixels[i] - (int)b.pixels[i]);
    return sum / (double)a.pixels.size();
}

// Loudness of both channels in windows of `seconds`, whatever the rate.
std::vector<double> Envelope(const std::vector<float>& stereo, int32_t rate, double seconds, int32_t windows)
{
    std::vector<double> out;
    for (int32_t w = 0; w < windows; w++) {
        // Window bounds are rounded per window, so 10 ms is 441 sample frames at 44100 Hz and 480
        // at 48000 Hz, whatever the rate.
        size_t from = (size_t)std::llround(w * seconds * rate), to = (size_t)std::llround((w + 1) * seconds * rate);
        double sum = 0;
        // Samples past the end of `stereo` count as silence, but the divisor below keeps the full
        // window length.
        for (size_t i = from; i < to && 2 * i + 1 < stereo.size(); i++)
            sum += stereo[2 * i] * stereo[2 * i] + stereo[2 * i + 1] * stereo[2 * i + 1];
        // Root mean square over both channels of the window.
        out.push_back(std::sqrt(sum / (double)(2 * (to - from))));
    }
    return out;
}

std::vector<float> WavSound(const std::string& wav)
{
    std::vector<float> sound;
    // Skips a 44-byte header and reads the rest as little-endian signed 16-bit samples. Each is
    // scaled by 1/32768, so -32768 becomes -1.0.
    for (size_t at = 44; at + 1 < wav.size(); at += 2)
        sound.push_back((float)(int16_t)((uint8_t)wav[at] | (uint8_t)wav[at + 1] << 8) / 32768.0f);
    return sound;
}

class CaptureVideoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!Exists(TOOL))
            GTEST_SKIP() << "orvanel-capture is not built (ORVANEL_TOOLS off)";
    }
};

// ---- what the file holds ---------------------------------------------------------------

struct Container {
    const char* extension;
    const char* video;
    const char* audio;
    int32_t audioRate;
};
// The mp4 sound keeps the WAV's 44100 Hz, while webm and mkv are decoded at 48000 Hz. The envelope
// comparison below works in seconds for that reason.
const Container CONTAINERS[] = {
    {"mp4", "h264", "aac", 44100},
    {"webm", "vp9", "opus", 48000}, // Opus runs at 48000 Hz only
    {"mkv", "vp9", "opus", 48000},
};

TEST_F(CaptureVideoTest, TheVideoHoldsThePngFramesAndTheWavSoundOfTheSameRun)
{
    // 20 frames are 2 seconds at 10 frames per second; SCALE matches `--scale 2`.
    constexpr int32_t FRAMES = 20, FPS = 10, SCALE = 2;
    for (const Container& c : CONTAINERS) {
        SCOPED_TRACE(c.extension);
        std::string dir = TempDir(c.extension);
        std::string video = dir + "/clip." + c.extension;
        ToolRun run =
            Capture("--out '" + dir + "' --frames all --video '" + video + "' --seconds 2 --fps 10 --scale 2");
        ASSERT_EQ(run.status, 0) << run.errors;
        Decoded d;
        ASSERT_TRUE(Decode(video, &d));
        EXPECT_EQ(d.videoCodec, c.video);
        EXPECT_EQ(d.audioCodec, c.audio);
        // 1280 × 960 is twice the 640 × 480 that the scale-1 test expects.
        EXPECT_EQ(d.width, 1280);
        EXPECT_EQ(d.height, 960);
        EXPECT_NEAR(d.seconds, 2.0, 0.03);
        EXPECT_EQ(d.audioRate, c.audioRate);
        EXPECT_EQ(d.channels, 2);
        // ASSERT, so the per-frame loop below never indexes past the decoded frames.
        ASSERT_EQ((int32_t)d.frames.size(), FRAMES);

        // Each decoded frame is its own PNG within the codec's loss, and clearly not its
        // neighbour (the camera and the text move every frame).
        for (int32_t k = 0; k < FRAMES; k++) {
            SCOPED_TRACE(k);
            char name[32];
            // PNG names are zero-padded to six digits, so frame 7 is `/frame-000007.png`.
            std::snprintf(name, sizeof(name), "/frame-%06d.png", k);
            RgbImage png;
            ASSERT_TRUE(ReadPngRgb((dir + name).c_str(), &png));
            // The decoded frame is shrunk to the PNG's size before comparing.
            RgbImage frame = Shrink(d.frames[(size_t)k], SCALE);
            const double own = MeanDifference(frame, png);
            EXPECT_LT(own, 1.8);
            if (k > 0) {
                // The previous decoded frame must be at least 0.5 further from this PNG than the
                // own frame is. A video shifted by one frame fails here even when each frame is
                // within the codec's loss.
                EXPECT_GT(MeanDifference(Shrink(d.frames[(size_t)k - 1], SCALE), png), own + 0.5);
            }
        }

        // The sound: the WAV's loudness, window by window, from the first sample (a
        // shift of one 10 ms window would show as a worse match than no shift).
        std::vector<float> wav = WavSound(ReadAll(dir + "/audio.wav"));
        // Two channels × 44100 Hz × 2 seconds: 176400 samples.
        ASSERT_EQ(wav.size(), (size_t)2 * 44100 * FRAMES / FPS);
        // Sample frames per channel expected at the container's rate: 88200 for mp4, 96000 for
        // webm and mkv.
        const double expectedSamples = 2.0 * c.audioRate;
        EXPECT_GE((double)d.sound.size() / 2, expectedSamples - 1);
        EXPECT_LE((double)d.sound.size() / 2, expectedSamples + 2048) << "only the encoder's last frame pads";
        // 190 windows of 10 ms; the envelopes hold 200 so `w + 1` stays in range.
        constexpr int32_t WINDOWS = 190;
        const std::vector<double> want = Envelope(wav, 44100, 0.01, WINDOWS + 10);
        const std::vector<double> got = Envelope(d.sound, c.audioRate, 0.01, WINDOWS + 10);
        double loud = 0, error[3] = {0, 0, 0};
        // Starting at window 1 keeps `w - 1` in range. error[1] is the unshifted match, and
        // error[0] and error[2] compare against the decoded window one before and one after.
        for (int32_t w = 1; w < WINDOWS; w++) {
            loud += want[(size_t)w];
            for (int32_t shift = -1; shift <= 1; shift++)
                error[shift + 1] += std::fabs(got[(size_t)(w + shift)] - want[(size_t)w]);
        }
        // The mean loudness must be clearly above silence, or the relative checks below would pass
        // on two silent tracks.
        ASSERT_GT(loud / WINDOWS, 0.01) << "the tune plays";
        // The summed unshifted error stays under a tenth of the summed WAV loudness.
        EXPECT_LT(error[1], 0.1 * loud) << "the loudness differs";
        EXPECT_LT(error[1], error[0]) << "the sound comes late";
        EXPECT_LT(error[1], error[2]) << "the sound comes early";
        // Reached only when every ASSERT above passed; an assertion failure leaves the folder.
        std::system(("rm -rf '" + dir + "'").c_str());
    }
}

TEST_F(CaptureVideoTest, H264SoundIsTheWavSampleForSample)
{
    // AAC at the presentation's own rate: the decoded sound lines up with the WAV to
    // the sample (the encoder's start-up delay is undone by the container).
    std::string dir = TempDir("aligned");
    // The run writes `audio.wav` into `--out`, and the test reads it as the reference.
    ASSERT_EQ(Capture("--out '" + dir + "' --frames 0 --video '" + dir + "/a.mp4' --seconds 1 --fps 10 --quiet").status,
              0);
    Decoded d;
    ASSERT_TRUE(Decode(dir + "/a.mp4", &d));
    std::vector<float> wav = WavSound(ReadAll(dir + "/audio.wav"));
    // The decoded sound must be at least as long as the WAV, so the lagged indices below stay
    // inside `d.sound`.
    ASSERT_GE(d.sound.size(), wav.size());
    ASSERT_EQ(d.width, 640) << "scale 1 unless asked";
    // 99 lies outside the searched lags and remains only if no lag gives a positive correlation.
    int32_t bestLag = 99;
    double best = 0;
    // Cross-correlates the left channels over lags of ±32 sample frames. Skipping 64 frames at
    // each end keeps `i + lag` inside both buffers; a negative lag wraps in size_t and the sum
    // still comes out right.
    for (int32_t lag = -32; lag <= 32; lag++) {
        double dot = 0;
        for (size_t i = 64; i + 64 < wav.size() / 2; i++)
            dot += (double)wav[2 * i] * d.sound[2 * (i + (size_t)lag)];
        if (dot > best)
            best = dot, bestLag = lag;
    }
    // A lag of 0 means the encoder's start-up delay was removed exactly.
    EXPECT_EQ(bestLag, 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST_F(CaptureVideoTest, SameArgumentsSameDecodedFrames)
{
    for (const char* extension : {"mp4", "webm"}) {
        SCOPED_TRACE(extension);
        std::string dir = TempDir(extension);
        // Both runs get the same arguments and no `--out`, so only the video files are compared.
        const std::string args = " --seconds 1 --fps 10 --scale 1 --quiet --start-tune 4";
        ASSERT_EQ(Capture("--video '" + dir + "/a." + extension + "'" + args).status, 0);
        ASSERT_EQ(Capture("--video '" + dir + "/b." + extension + "'" + args).status, 0);
        Decoded a, b;
        ASSERT_TRUE(Decode(dir + "/a." + extension, &a));
        ASSERT_TRUE(Decode(dir + "/b." + extension, &b));
        // 1 second at 10 frames per second.
        ASSERT_EQ(a.frames.size(), 10u);
        ASSERT_EQ(b.frames.size(), a.frames.size());
        for (size_t k = 0; k < a.frames.size(); k++)
            EXPECT_TRUE(a.frames[k].pixels == b.frames[k].pixels) << "frame " << k;
        EXPECT_TRUE(a.sound == b.sound);
        // Beyond equal decoded pictures and sound, the two files must be identical byte for byte.
        EXPECT_TRUE(ReadAll(dir + "/a." + extension) == ReadAll(dir + "/b." + extension)) << "the files differ";
        std::system(("rm -rf '" + dir + "'").c_str());
    }
}

// ---- errors ----------------------------------------------------------------------------

TEST_F(CaptureVideoTest, BadVideoArgumentsGetTheUsageTheReasonAndStatusTwo)
{
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"--video clip.avi", "no video encoder for 'clip.avi'"},
        {"--video clip", "no video encoder for 'clip'"},
        {"--video a.mp4 --scale 4", "--scale takes 1, 2 or 3"},
        {"--video a.mp4 --scale 0", "--scale takes 1, 2 or 3"},
        {"--video a.mp4 --scale 2x", "--scale takes 1, 2 or 3"},
        {"--video a.mp4 --crf -1", "--crf takes a whole number"},
        {"--video a.mp4 --crf 20.5", "--crf takes a whole number"},
        {"--video a.mp4 --crf 52", "--crf goes up to 51 for H.264"},
        {"--video a.webm --crf 64", "--crf goes up to 63 for VP9"},
        {"--video a.mp4 --frames 0", "needs --out"},
        {"--out D --scale 2", "need --video"},
        {"--video a.mp4 --seconds 0", ""},
        {"--video a.mp4 --fps x", ""},
        {"--quiet", ""}, // nothing to write
    };
    // Every case must exit with status 2 and print the usage line first. It must also contain the
    // reason; an empty reason matches any text, so those cases check only the status and the
    // usage.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        ToolRun run = Capture(c.args);
        EXPECT_EQ(run.status, 2);
        // rfind from position 0 is a prefix test: the usage must open standard error.
        EXPECT_EQ(run.errors.rfind("usage: orvanel-capture --out DIR", 0), 0u) << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    }
    // These relative names are the ones the refused cases used; no refused run may create them in
    // the working directory.
    EXPECT_FALSE(Exists("a.mp4"));
    EXPECT_FALSE(Exists("D"));
}

TEST_F(CaptureVideoTest, AFileThatCannotBeWrittenFailsAndLeavesNothing)
{
    std::string dir = TempDir("fail");
    const struct {
        const char* name;
        std::string path;
        std::string prefix;
        const char* reason;
    } cases[] = {
        {"no such folder", dir + "/none/clip.mp4", "", "No such file or directory"},
        {"a folder", dir, "", ""},
        // A file size limit fails writes the way a full disk does (EFBIG for ENOSPC).
        {"full", dir + "/clip.mp4", "ulimit -f 64; ", "File too large"},
        {"full webm", dir + "/clip.webm", "ulimit -f 64; ", "File too large"},
    };
    // A folder named like a video, so opening the target for writing fails.
    std::system(("mkdir -p '" + dir + "/d.mp4'").c_str());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "a folder" case writes to `dir/d.mp4`; its `path` field is not used.
        std::string path = std::string(c.name) == "a folder" ? dir + "/d.mp4" : c.path;
        // The prefix runs in the same shell, so the `ulimit` applies only to this run.
        ToolRun run = Capture("--video '" + path + "' --seconds 2 --fps 10 --scale 2", c.prefix);
        EXPECT_EQ(run.status, 1) << run.errors;
        // The message names the target and ends with the system's error text from `reason`.
        EXPECT_NE(run.errors.find("orvanel-capture: cannot write " + path), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
        // For the folder case the path exists as the folder itself, so the leftover check is
        // skipped.
        if (std::string(c.name) != "a folder") {
            EXPECT_FALSE(Exists(path)) << "the partial file stays";
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

// An earlier video at the same name stays byte for byte when a run fails part way (a
// file size limit stands for a full disk) or is stopped, and no temporary is left.
TEST_F(CaptureVideoTest, AFailedOrStoppedRunLeavesTheEarlierVideo)
{
    std::string dir = TempDir("earlier");
    const std::string path = dir + "/clip.mp4";
    // 600 seconds keeps the run going long enough to reach the file size limit or to be stopped.
    const std::string args = "--video '" + path + "' --seconds 600 --fps 10";
    const struct {
        const char* name;
        int signal; // 0: runs into the limit
        // 1 for a failed write; 128 plus the signal number for a stopped run.
        int status;
    } cases[] = {
        {"full", 0, 1},
        {"SIGINT", SIGINT, 128 + SIGINT},
        {"SIGHUP", SIGHUP, 128 + SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The earlier video is rewritten before each case, so every case starts from the same
            // bytes.
            std::ofstream earlier(path, std::ios::binary);
            earlier << "last week's video";
        }
        const std::string errors = dir + "/err";
        // The limit case runs into `ulimit -f 64`. The signal cases get a much larger limit, which
        // still bounds a run the signal misses.
        ToolRun run = c.signal == 0 ? RunTool("ulimit -f 64; " + TOOL + " " + args, errors)
                                    : InterruptTool("ulimit -f 65536; ", TOOL + " " + args, errors, dir, 1, c.signal);
        EXPECT_EQ(run.status, c.status) << run.errors;
        EXPECT_EQ(ReadAll(path), "last week's video");
        // Neither a failed nor a stopped run may leave a temporary file in the folder.
        EXPECT_EQ(CountTemporaries(dir), 0);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

// ---- the progress line -----------------------------------------------------------------

// Runs the tool with standard error on a terminal; returns what it printed there.
std::string CaptureOnTerminal(const std::string& arguments)
{
    // openpty gives a connected pair; what the child writes to `slave` is read from `master`.
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return "no terminal";
    pid_t child = fork();
    if (child == 0) {
        // Only standard error goes to the terminal, so the tool sees a terminal there; the shell
        // sends standard output to /dev/null.
        dup2(slave, STDERR_FILENO);
        // The child keeps only its standard-error copy of the terminal, so the parent's read ends
        // when the tool exits.
        close(master);
        close(slave);
        execl("/bin/sh", "sh", "-c", (TOOL + " " + arguments + " >/dev/null").c_str(), (char*)nullptr);
        // Reached only if exec fails; `_exit` skips the atexit handlers and stream flushing
        // inherited from the test process.
        _exit(127);
    }
    // With the parent's slave closed, read on `master` returns 0 or an error once the tool closes
    // the terminal, ending the loop.
    close(slave);
    std::string text;
    char block[4096];
    ssize_t n;
    while ((n = read(master, block, sizeof(block))) > 0)
        text.append(block, (size_t)n);
    close(master);
    int status = 0;
    // Reaps the child; its exit status is not used, only the text it printed.
    waitpid(child, &status, 0);
    return text;
}

TEST_F(CaptureVideoTest, ProgressShowsOnATerminalOnly)
{
    std::string dir = TempDir("progress");
    const std::string args = "--video '" + dir + "/p.mp4' --seconds 1 --fps 10";
    // On a terminal: redrawn in place, ending with the last frame.
    std::string shown = CaptureOnTerminal(args);
    // The carriage return before the line shows it is redrawn in place; 10 of 10 is the last frame
    // of 1 second at 10 frames per second.
    EXPECT_NE(shown.find("\rorvanel-capture: 10 of 10 frames, "), std::string::npos) << shown;
    EXPECT_NE(shown.find("x real time, 0:00 left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("wrote " + dir + "/p.mp4"), std::string::npos) << shown;
    // Quiet on a terminal, and without one.
    EXPECT_EQ(CaptureOnTerminal(args + " --quiet"), "");
    ToolRun piped = Capture(args);
    EXPECT_EQ(piped.status, 0);
    // With standard error going to a file, no progress line is printed.
    EXPECT_EQ(piped.errors.find("frames"), std::string::npos) << piped.errors;
    std::system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
